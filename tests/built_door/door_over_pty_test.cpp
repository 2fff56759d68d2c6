// The built door program run over a pseudo-terminal, as a host would start
// it, with the caller's side played by the caller session.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "caller_session.h"
#include "harness/environment.h"
#include "harness/escape.h"
#include "setup/caller_file.h"
#include "support/built_door.h"
#include "support/door_fixture.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

namespace fs = std::filesystem;
using caller::LineSettings;
using caller::SessionOptions;
using caller::SessionResult;

// The colours that surround the door's name in the greeting; ArgumentsJoinIntoOneCommandText
// searches for the name between these two to show that it went out as one piece.
const std::string kYellow = ansi("[1;33;40m");
const std::string kMagenta = ansi("[1;35;40m");
// What --version shows after its first line.
const std::string kCopyrightLines =
    "Copyright (c) 2026 the voskelt authors\n"
    "License MIT: the LICENSE file, or copyright in share/doc/voskelt.\n"
    "This is free software: you may use, change and pass it on. It comes with\n"
    "no warranty.\n";

// The local date as MM-DD-YYYY, the form in which expectLogLines is given it. A test that takes
// the date before its run and again after it can pass both, so that a run across midnight still
// finds its log line's date among them.
std::string todayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Ten characters and the terminating null fit, with room to spare. Were the buffer too short,
  // strftime would leave its contents unspecified and the return below would read them.
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// Checks the line as the door left it. The session begins with CLOCAL off and HUPCL and CRTSCTS
// on, as expectUntouchedLine states, so the last three expectations can hold only when the door
// itself has changed the line.
void expectOpenedLine(const SessionResult& result, std::uint32_t rate) {
  // The settings are optional, and without this stop the next line would read an empty optional. A
  // fatal assertion in a helper returns from the helper alone: the calling test goes on to its own
  // remaining checks.
  ASSERT_TRUE(result.settings.has_value());
  const LineSettings& settings = *result.settings;
  EXPECT_EQ(settings.rate, rate);
  EXPECT_EQ(settings.dataBits, 8);
  EXPECT_EQ(settings.parity, 'N');
  EXPECT_EQ(settings.stopBits, 1);
  EXPECT_TRUE(settings.clocal);
  EXPECT_FALSE(settings.hupcl);
  EXPECT_FALSE(settings.crtscts);
}

// The settings the session gave the line, HUPCL and CRTSCTS on as a host's
// port may have them: the door never set the line up.
void expectUntouchedLine(const SessionResult& result) {
  // Guards the reads through the optional below. It ends this helper only, not the test that
  // called it.
  ASSERT_TRUE(result.settings.has_value());
  // 38400 is where the session starts, so it proves little alone: a door may settle on 38400 too,
  // as one RateCase does. CLOCAL, HUPCL and CRTSCTS, which expectOpenedLine wants the other way
  // round, tell an untouched line from an opened one.
  EXPECT_EQ(result.settings->rate, 38400u);
  EXPECT_FALSE(result.settings->clocal);
  EXPECT_TRUE(result.settings->hupcl);
  EXPECT_TRUE(result.settings->crtscts);
}

// Gives each test a temporary directory of its own, filled with a configuration, a caller record
// and a host configuration that make up a normal remote run on COM1. A test overwrites what it
// wants different and then starts a program there through run or one of its two wrappers. The test
// process never changes its own working directory; the directory goes to the session as an option,
// so file names in the arguments are relative to it.
class DoorOverPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so it needs a string it may change,
    // and directory_ can be set only after the call has succeeded.
    std::string pattern = (fs::temp_directory_path() / "voskelt-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    writeFile("DOOR.CFG", "COM1\r\nPCBOARD.SYS\r\nCHESS\r\n");
    writeFile("PCBOARD.SYS", callerRecordBytes(remoteAnsiCaller()));
    writeFile("PCBOARD.DAT", hostConfigText());
  }
  // Takes away whatever the run wrote as well, VOSKELT.ERR included, so no log line is carried
  // from one test into the next.
  void TearDown() override { fs::remove_all(directory_); }

  // Replaces the whole file, so a test can call it for a name that SetUp has already written. The
  // bytes go out as given: the caller writes the CR LF line ends itself.
  void writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(directory_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << name;
  }
  // A file that is missing reads as an empty string, the same as a file with nothing in it. Tests
  // that care whether the log was made at all ask fileExists instead.
  [[nodiscard]] std::string readFile(const std::string& name) const {
    std::ifstream in(directory_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  [[nodiscard]] bool fileExists(const std::string& name) const {
    return fs::exists(directory_ / name);
  }
  // Starts from the standard remote caller every time and replaces only the fields named, by
  // number. Changes do not add up over two calls: writing {9} and then {1} leaves field 9 at its
  // standard value, so a test passes all its changes at once.
  void writeCaller(const std::map<int, std::string>& changes) const {
    std::map<int, std::string> fields = remoteAnsiCaller();
    for (const auto& [field, text] : changes) fields[field] = text;
    writeFile("PCBOARD.SYS", callerRecordBytes(fields));
  }

  // Starts either the door or the caller program in the test's directory and returns what the
  // session gathered. comPort says which COM port the session's line stands for; giving another
  // port than DOOR.CFG names is how a test makes the door's own port missing. Nothing is said here
  // about standard error or the exit status, which the wrappers and tests check.
  SessionResult run(const std::string& program, std::vector<std::string> arguments, int comPort = 1,
                    std::vector<std::string> environment = {}) const {
    SessionOptions options;
    options.program = program;
    options.arguments = std::move(arguments);
    options.comPort = comPort;
    options.workingDirectory = directory_.string();
    // The host's /DTE switch only where a test sets it.
    options.environment.emplace_back("PCB");
    // The test's entries come after the bare PCB, so that a later "PCB=/DTE" can put back what the
    // bare name stands for.
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    // Through a pipe, where the console ends its lines in CR LF.
    options.captureConsole = true;
    // Twenty seconds bounds a door that hangs. The check on timedOut does not stop the test, so
    // the result still reaches the caller and its bytes show up in the further failures.
    options.timeoutMilliseconds = 20'000;
    SessionResult result = caller::runSession(options);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // For runs that must leave standard error empty, which is checked here for every such test. A
  // run that is expected to explain a failure has to go through runFailingDoor, or this check
  // fails it.
  SessionResult runDoor(std::vector<std::string> arguments = {"DOOR.CFG/CHESS"}, int comPort = 1,
                        std::vector<std::string> environment = {}) const {
    SessionResult result =
        run(VOSKELT_DOOR_PATH, std::move(arguments), comPort, std::move(environment));
    EXPECT_EQ(result.errors, "");
    return result;
  }

  // A run whose failure the door explains in one line on standard error.
  SessionResult runFailingDoor(std::vector<std::string> arguments, const std::string& diagnostic,
                               int comPort = 1) const {
    // The comparison is exact, so a second line on standard error fails the test as surely as a
    // wrong one. The caller gives the diagnostic without its line end.
    SessionResult result = run(VOSKELT_DOOR_PATH, std::move(arguments), comPort);
    EXPECT_EQ(result.errors, diagnostic + "\n");
    return result;
  }

  fs::path directory_;
};

// The baseline the other tests depart from: SetUp's files unchanged, the caller's coloured bytes
// on the line, the same greeting on the console, the line opened at 14400, and no log file. The
// line's bytes are compared in escaped form so that a failure prints its control characters
// legibly.
TEST_F(DoorOverPtyTest, TypicalRemoteRunGreetsTheCallerInColour) {
  const SessionResult result = runDoor();

  const std::string expected = greetingBytes("JOHN", "CHESS");
  EXPECT_EQ(harness::escapeBytes(result.lineBytes), harness::escapeBytes(expected));
  EXPECT_EQ(result.console, withCrBeforeLineFeeds(greetingConsole("JOHN", "CHESS")));
  expectOpenedLine(result, 14400);
  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

// One row of input and the rate the line must end up with. Field 6 holds four characters, so the
// faster rates are written without their last zero: "1440" is 14400 and "3840" is 38400, while
// "2400" is 2400 as it stands.
struct RateCase {
  const char* connectRate;  // field 6
  const char* openingRate;  // line 45 of PCBOARD.DAT
  const char* dteField;     // field 22
  const char* pcb;          // the host's PCB variable, or null
  std::uint32_t lineRate;
};

// Lets a failing case print its inputs. The null test is required, since streaming a null char
// pointer is undefined behaviour.
std::ostream& operator<<(std::ostream& out, const RateCase& c) {
  return out << "connect " << c.connectRate << ", opening " << c.openingRate << ", field 22 \""
             << c.dteField << "\", PCB " << (c.pcb != nullptr ? c.pcb : "unset") << " -> "
             << c.lineRate;
}

// Mixes the parameter into the existing fixture rather than deriving from TestWithParam, which
// would bring in a second ::testing::Test base.
class LineRateOverPtyTest : public DoorOverPtyTest,
                            public ::testing::WithParamInterface<RateCase> {};

// Writes the row's values into both host files, then checks the line's settings after the run. The
// greeting must be the same at whatever rate was chosen.
TEST_P(LineRateOverPtyTest, LineOpensAtTheSettledRate) {
  const RateCase& c = GetParam();
  writeCaller({{6, c.connectRate}, {22, c.dteField}});
  writeFile("PCBOARD.DAT", hostConfigText("COM1", c.openingRate));
  std::vector<std::string> environment;
  // A null pcb adds nothing, leaving run's bare PCB entry alone in the list.
  if (c.pcb != nullptr) environment.push_back(std::string("PCB=") + c.pcb);

  const SessionResult result = runDoor({"DOOR.CFG/CHESS"}, 1, environment);

  EXPECT_EQ(result.lineBytes, greetingBytes("JOHN", "CHESS", true));
  expectOpenedLine(result, c.lineRate);
  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
}

// Without the switch, 14400 against an opening rate of 38400 gives 14400, but against 19200 it
// gives 19200; a 2400 caller stays at 2400 under 9600. The opening rate of 57600 is used for a
// 2400 caller only when field 22 is "-1" and PCB is "/DTE" together: with field 22 at " 0" the
// same switch leaves 2400. The last row expects the same 19200 as the second.
INSTANTIATE_TEST_SUITE_P(HostRules, LineRateOverPtyTest,
                         ::testing::Values(RateCase{"1440", "38400", " 0", nullptr, 14400},
                                           RateCase{"1440", "19200", " 0", nullptr, 19200},
                                           RateCase{"1440", "9600", " 0", nullptr, 9600},
                                           RateCase{"2400", "9600", " 0", nullptr, 2400},
                                           RateCase{"3840", "57600", " 0", nullptr, 38400},
                                           RateCase{"2400", "57600", "-1", "/DTE", 57600},
                                           RateCase{"2400", "57600", " 0", "/DTE", 2400},
                                           RateCase{"1440", "19200", " 0", "/dte", 19200}));

// Field 9 at " 0" takes the colours from the caller's bytes only. The console's greeting and the
// opened line are expected exactly as in the typical run.
TEST_F(DoorOverPtyTest, CallerWithoutAnsiGetsPlainTextAfterTheFormFeed) {
  writeCaller({{9, " 0"}});

  const SessionResult result = runDoor();

  EXPECT_EQ(result.lineBytes, greetingBytes("JOHN", "CHESS", false));
  // front() on an empty string is undefined, so an empty line has to end the test here.
  ASSERT_FALSE(result.lineBytes.empty());
  EXPECT_EQ(result.lineBytes.front(), '\f');
  EXPECT_EQ(result.lineBytes.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.console, withCrBeforeLineFeeds(greetingConsole("JOHN", "CHESS")));
  expectOpenedLine(result, 14400);
  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

// Field 1 at " 0" silences the console while the caller still gets the full coloured greeting, so
// the two outputs are shown to be independent.
TEST_F(DoorOverPtyTest, RemoteRunWithoutLocalDisplayKeepsTheConsoleQuiet) {
  writeCaller({{1, " 0"}});

  const SessionResult result = runDoor();

  EXPECT_EQ(result.lineBytes, greetingBytes("JOHN", "CHESS", true));
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
}

// Three things have to move to the second port together: the name in DOOR.CFG, the name in
// PCBOARD.DAT and the session's comPort. Lower case is good only in DOOR.CFG; in PCBOARD.DAT a
// "com1" is reported as out of sync, so COM2 is written in capitals there.
TEST_F(DoorOverPtyTest, LowerCaseCom2RunsOnTheSecondPort) {
  writeFile("DOOR.CFG", "com2\r\nPCBOARD.SYS\r\nCHESS\r\n");
  writeFile("PCBOARD.DAT", hostConfigText("COM2"));

  const SessionResult result = runDoor({"DOOR.CFG/CHESS"}, 2);

  EXPECT_EQ(result.lineBytes, greetingBytes("JOHN", "CHESS", true));
  expectOpenedLine(result, 14400);
  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
}

TEST_F(DoorOverPtyTest, LocalLoginShowsTheGreetingOnTheConsoleOnly) {
  // Not even a local display flag: a local login always shows.
  writeCaller({{1, " 0"}, {6, "LOCA"}});
  writeFile("PCBOARD.DAT", "not read in a local run\r\n");

  const SessionResult result = runDoor();

  EXPECT_EQ(result.lineBytes, "");
  EXPECT_EQ(result.console, withCrBeforeLineFeeds(greetingConsole("JOHN", "CHESS")));
  expectUntouchedLine(result);
  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

class RefusedPortTest : public DoorOverPtyTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedPortTest, NamesThePortAndEndsWithoutLog) {
  const std::string port = GetParam();
  writeFile("DOOR.CFG", port + "\r\nPCBOARD.SYS\r\nCHESS\r\n");

  const SessionResult result = runFailingDoor(
      {"DOOR.CFG/CHESS"}, "voskelt: DOOR.CFG: the port name \"" + port +
                              "\" does not begin with COM1, com1, COM2 or com2; the run ends "
                              "without a log line (exit status 2)");

  EXPECT_EQ(result.console, "Invalid Communications port [" + port + "] specified\r\n");
  EXPECT_EQ(result.lineBytes, "");
  expectUntouchedLine(result);
  EXPECT_EQ(result.exitStatus, exit_status::kPortRefused);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

// One name has the right letters and a digit that is not taken, one is another device, and one
// stops before the digit, so it is shorter than the four characters that must match.
INSTANTIATE_TEST_SUITE_P(Names, RefusedPortTest, ::testing::Values("COM3", "LPT1", "COM"));

TEST_F(DoorOverPtyTest, MissingConfigurationIsReportedAndLogged) {
  // Taken before the run and joined with the date after it in the check below, because the door
  // may write its log line on either side of midnight.
  const std::string dateBefore = todayText();

  const SessionResult result =
      runFailingDoor({"MISSING.CFG/CHESS"},
                     "voskelt: MISSING.CFG: cannot open the door configuration: No such file or "
                     "directory (error 53 in line 10040)");

  EXPECT_EQ(result.console, failureNotices("File not found", 53));
  EXPECT_EQ(result.lineBytes, "");
  expectUntouchedLine(result);
  EXPECT_EQ(result.exitStatus, exit_status::kErrorLogged);
  // The count of 1 is the number of runs that the log must hold by now; since the directory is new
  // for this test, that is this run alone.
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040, 1, "", {dateBefore, todayText()});
}

TEST_F(DoorOverPtyTest, OutOfSyncHostConfigurationIsReportedAndEachRunLogged) {
  writeFile("PCBOARD.DAT", hostConfigText("com1"));
  const std::string dateBefore = todayText();

  // Both runs share one directory. The first must leave one logged run and the second two, so a
  // door that started VOSKELT.ERR afresh instead of adding to it would fail on the second turn.
  for (int run = 1; run <= 2; ++run) {
    const SessionResult result = runFailingDoor(
        {"DOOR.CFG/CHESS"},
        "voskelt: PCBOARD.DAT: line 44 begins \"com1\", not COM1, COM2 or NONE: the file is not "
        "laid out as the door expects (error 255 in line 10040)");

    EXPECT_EQ(result.console, failureNotices("Out of Sync in PCBOARD.DAT\r\n"
                                             "Door inoperable NOTIFY SYSOP\r\n"
                                             "Door inoperable NOTIFY SYSOP",
                                             255));
    EXPECT_EQ(result.lineBytes, "");
    expectUntouchedLine(result);
    EXPECT_EQ(result.exitStatus, exit_status::kErrorLogged);
    expectLogLines(readFile("VOSKELT.ERR"), 255, 10040, static_cast<std::size_t>(run), "",
                   {dateBefore, todayText()});
  }
}

TEST_F(DoorOverPtyTest, DeviceThatCannotBeOpenedIsReportedAndLogged) {
  // The line is on COM2, so COM1, which DOOR.CFG names, maps to a missing path.
  const std::string dateBefore = todayText();

  const SessionResult result =
      runFailingDoor({"DOOR.CFG/CHESS"},
                     "voskelt: " + harness::missingComPath(1) +
                         " (COM1): cannot open the caller's line: No such file or directory "
                         "(error 68 in line 10040)",
                     2);

  // Nothing had set a message yet, so the first notice is an empty line.
  EXPECT_EQ(result.console, failureNotices("", 68));
  EXPECT_EQ(result.lineBytes, "");
  expectUntouchedLine(result);
  EXPECT_EQ(result.exitStatus, exit_status::kErrorLogged);
  expectLogLines(readFile("VOSKELT.ERR"), 68, 10040, 1, "", {dateBefore, todayText()});
}

// A bare "voskelt": the notices and the log line as for any bad file name,
// and on standard error how the door is started.
TEST_F(DoorOverPtyTest, EmptyCommandLineSaysHowTheDoorIsStarted) {
  // The empty list has to be passed on purpose: it starts the door with no argument at all, where
  // runDoor's default would name DOOR.CFG/CHESS.
  const SessionResult result = runFailingDoor(
      {},
      "voskelt: the command line names no door configuration: the host starts the door in "
      "its directory as \"voskelt CONFIG/DOOR-NAME\", or with its drop file as \"voskelt "
      "--drop-file PATH DOOR-NAME\"; voskelt --help tells more (error 64 in line 10040)");

  EXPECT_EQ(result.console, failureNotices("Bad file name specified", 64));
  EXPECT_EQ(result.lineBytes, "");
  EXPECT_EQ(result.exitStatus, exit_status::kErrorLogged);
  expectLogLines(readFile("VOSKELT.ERR"), 64, 10040, 1, "", {todayText()});
}

// The two arguments are joined with one space before the text is split at the slash:
// "DOOR.CFG/SPACE" and "WAR" become "DOOR.CFG/SPACE WAR", which gives the file DOOR.CFG and the
// door name "SPACE WAR". An unquoted name with a space in a host's setting therefore works.
TEST_F(DoorOverPtyTest, ArgumentsJoinIntoOneCommandText) {
  const SessionResult result = runDoor({"DOOR.CFG/SPACE", "WAR"});

  EXPECT_EQ(result.lineBytes, greetingBytes("JOHN", "SPACE WAR", true));
  EXPECT_NE(result.lineBytes.find(kYellow + "SPACE WAR" + kMagenta + " Door "), std::string::npos);
  EXPECT_EQ(result.console, withCrBeforeLineFeeds(greetingConsole("JOHN", "SPACE WAR")));
  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
}

// Only a command line of exactly --help, -h or --version is answered, even
// with a configuration file of that name at hand; it touches neither the line
// nor the directory. The usage names every caller file the door reads.
TEST_F(DoorOverPtyTest, HelpAndVersionAnswerOnStandardOutputAlone) {
  // A working configuration under each option's name: had the door taken the word for a file name,
  // it would find the file and greet, and the comparisons below would fail.
  const std::string config = "COM1\r\nPCBOARD.SYS\r\nCHESS\r\n";
  writeFile("--help", config);
  writeFile("-h", config);
  writeFile("--version", config);
  // A set, because a directory iterator gives its entries in no particular order. It compares
  // names only, which is enough to catch a new log file.
  const auto entries = [this] {
    return std::set<fs::path>(fs::directory_iterator(directory_), fs::directory_iterator{});
  };
  const std::set<fs::path> before = entries();

  const SessionResult help = runDoor({"--help"});
  const SessionResult shortHelp = runDoor({"-h"});
  const SessionResult version = runDoor({"--version"});

  const std::string usageStart = "Usage: voskelt CONFIG/DOOR-NAME [-- COMMAND [ARGUMENT...]]\n";
  EXPECT_EQ(help.console.substr(0, usageStart.size()), usageStart);
  EXPECT_EQ(shortHelp.console, help.console);
  // The list comes from the readers themselves, so a reader added there makes this test fail until
  // the usage text names it.
  for (const CallerFileReader& reader : callerFileReaders()) {
    EXPECT_NE(help.console.find(reader.name), std::string::npos) << reader.name;
  }
  // These lines end in a bare LF, unlike the greeting on the console, so withCrBeforeLineFeeds
  // must not be applied here.
  EXPECT_EQ(version.console, "voskelt " VOSKELT_PROJECT_VERSION "\n" + kCopyrightLines);
  for (const SessionResult* result : {&help, &shortHelp, &version}) {
    EXPECT_EQ(result->exitStatus, exit_status::kNormal);
    EXPECT_EQ(result->lineBytes, "");
    expectUntouchedLine(*result);
  }
  EXPECT_EQ(entries(), before);
}

// The README's table of each host's setting: for each row, its hosts (the
// first cell, "xinetd, inetd" naming two) and the code of its setting, each
// text that the setting puts in backticks.
struct HostRow {
  std::vector<std::string> hosts;
  std::vector<std::string> code;
};

// A file that cannot be opened gives an empty text and no error here. The callers notice it later,
// when the table has no rows or the manual page has no block.
std::string fileText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at LF and drops it. A line end at the very end of the text adds no empty last line, and a
// CR before the LF would stay on its line.
std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Cuts a table row at each " |". For "| a | b |", start is 1 and the first end is 3, so the text
// from 2 of length 1 is "a"; start moves to 5, end to 7, and the next cell is "b". Each cell needs
// a space of its own on both sides. A separator such as "|---|---|" has no " |" and gives no
// cells.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> found;
  std::size_t start = row.find('|') + 1;
  for (std::size_t end = row.find(" |", start); end != std::string::npos;
       start = end + 2, end = row.find(" |", start)) {
    found.push_back(row.substr(start + 1, end - start - 1));
  }
  return found;
}

// After an erasure the search goes on from the same place, where the following text has moved up.
// The part must not be empty: it would be found again at once without anything being erased, and
// the loop would not end.
std::string withoutAll(std::string text, const std::string& part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
  return text;
}

// Reads the table afresh from the README beside the examples directory. Without the heading, the
// search for the first row starts at the end of the file and the result is empty, which the
// caller's check on the number of rows reports.
std::vector<HostRow> readmeHostRows() {
  const std::vector<std::string> lines =
      textLines(fileText(fs::path(VOSKELT_EXAMPLES_DIR) / ".." / "README.md"));
  auto line = std::find(lines.begin(), lines.end(), "### Each host's setting");
  std::vector<HostRow> rows;
  // The table is taken to begin at the first line after the heading that starts with "| " and to
  // end at the first line that does not start with a bar.
  for (line = std::find_if(line, lines.end(),
                           [](const std::string& l) { return l.starts_with("| "); });
       line != lines.end() && line->starts_with("|"); ++line) {
    const std::vector<std::string> row = cells(*line);
    // Leaves out the heading row and the separator under it. The size is tested first because
    // row[0] and row[1] are read afterwards.
    if (row.size() < 2 || row[0] == "host" || row[0].starts_with("---")) continue;
    HostRow host;
    std::istringstream setting(row[1]);
    // Reads in pairs: the prose up to a backtick, then the code up to the next. "Set `a b` or `c`"
    // gives "a b" and "c". Prose after the last backtick satisfies the first read but not the
    // second, so it ends the loop and is not taken for code.
    for (std::string text, code;
         std::getline(setting, text, '`') && std::getline(setting, code, '`');) {
      host.code.push_back(code);
    }
    // The mark "½" is taken off before the cell is split at its commas, so that it does not become
    // part of a host's name. std::ws skips the space after a comma, so "xinetd, inetd" gives
    // "inetd" without a space in front.
    std::istringstream names(withoutAll(row[0], "½"));
    for (std::string name; std::getline(names >> std::ws, name, ',');) host.hosts.push_back(name);
    rows.push_back(host);
  }
  return rows;
}

// An empty line gives npos, which would compare as deeper than any real indent. shownSettings
// therefore tests a line for emptiness before it looks at its indent.
std::size_t indentOf(const std::string& line) { return line.find_first_not_of(' '); }

// A host setting as a text shows it: a line "HOST[, how]:" over the setting,
// indented deeper, its lines that end in " \" continued on the next; a
// setting of two files names them joined by " and ".
struct ShownSetting {
  std::string host;
  std::string setting;
};

// Returns the settings found in the block and adds to settingLines the index of each line that
// belongs to one, counted from the block's start and not from the whole text's. The caller uses
// those indices to tell a permitted host command from a stray one.
std::vector<ShownSetting> shownSettings(const std::vector<std::string>& block,
                                        std::set<std::size_t>& settingLines) {
  std::vector<ShownSetting> shown;
  // Written as i + 1 < size rather than i < size - 1, since the size is unsigned and an empty
  // block would otherwise wrap to a huge bound.
  for (std::size_t i = 0; i + 1 < block.size(); ++i) {
    const std::string& heading = block[i];
    if (heading.empty() || !heading.ends_with(':') || block[i + 1].empty() ||
        indentOf(block[i + 1]) <= indentOf(heading)) {
      continue;
    }
    const std::size_t nameStart = indentOf(heading);
    // The name runs from the indent to the first comma or colon: "  HOST, how:" gives "HOST". The
    // heading is known to end in a colon, so the search finds one of the two.
    ShownSetting setting{
        heading.substr(nameStart, heading.find_first_of(",:", nameStart) - nameStart), ""};
    // Takes one setting line, and more only while the line before ended in " \". A second,
    // uncontinued line under the same heading is not collected, so a host's command on it counts
    // as outside the setting.
    for (std::size_t j = i + 1;
         j < block.size() && !block[j].empty() && indentOf(block[j]) > indentOf(heading); ++j) {
      settingLines.insert(j);
      std::string part = block[j].substr(indentOf(block[j]));
      const bool continued = part.ends_with(" \\");
      // Both the backslash and the space before it go, and the next line puts a single space back:
      // "run \" followed by "now" becomes "run now", the form in which the README's table gives
      // it.
      if (continued) part.erase(part.size() - 2);
      setting.setting += (setting.setting.empty() ? "" : " ") + part;
      if (!continued) break;
    }
    shown.push_back(setting);
  }
  return shown;
}

// Every host setting that the text shows, as the README's table gives it for
// that host; and no host's command or file anywhere else in the text.
void expectOnlyTheReadmesHostSettings(const std::string& what, const std::vector<std::string>& text,
                                      std::size_t blockStart, std::size_t blockEnd) {
  // blockStart and blockEnd are positions in text, the end not included. Two checks follow from
  // them: the settings inside the block must match the table, and the lines of the whole text,
  // before and after the block too, are searched for host commands that belong to no setting.
  const std::vector<HostRow> rows = readmeHostRows();
  // Keeps the test from passing on nothing: with a moved heading or an unreadable README there
  // would be no rows to compare with. The lower bound on the settings shown does the same for the
  // text under test.
  ASSERT_GE(rows.size(), 10U) << "README.md's table of each host's setting";
  const std::vector<std::string> block(text.begin() + static_cast<std::ptrdiff_t>(blockStart),
                                       text.begin() + static_cast<std::ptrdiff_t>(blockEnd));
  std::set<std::size_t> settingLines;
  const std::vector<ShownSetting> shown = shownSettings(block, settingLines);
  EXPECT_GE(shown.size(), 9U) << what;
  for (const ShownSetting& setting : shown) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const HostRow& r) {
      return std::find(r.hosts.begin(), r.hosts.end(), setting.host) != r.hosts.end();
    });
    // Has to be fatal, since row is dereferenced below. It leaves this function at the first
    // unknown host, so the settings after it are not looked at in that run.
    ASSERT_NE(row, rows.end()) << what
                               << " shows a host the README's table has not: " << setting.host;
    const std::string joiner = " and ";
    std::vector<std::string> parts;
    // Splits at " and ": "A and B" gives "A", then starts again five characters on and gives "B".
    // The last part is found with end at npos, and the step then wraps start, but the condition
    // stops the loop before start is used.
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + joiner.size()) {
      end = setting.setting.find(joiner, start);
      parts.push_back(setting.setting.substr(start, end - start));
    }
    for (const std::string& part : parts) {
      // The part must equal a whole backticked text of the host's row; being contained in a longer
      // one is not enough.
      EXPECT_NE(std::find(row->code.begin(), row->code.end(), part), row->code.end())
          << what << " shows for " << setting.host << " \"" << part
          << "\", which is no setting of the README's row for it";
    }
  }
  // Pieces that are typical of a host's command line, joined by the names of the files in
  // examples/hosts, so a sample added to that directory is looked for without a change here.
  std::vector<std::string> hostWords = {"--drop-file %", "--drop-file {", ".sh %", "socat TCP"};
  for (const auto& file : fs::directory_iterator(fs::path(VOSKELT_EXAMPLES_DIR) / "hosts")) {
    hostWords.push_back(file.path().filename().string());
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Turns a position in the text into one in the block. The comparison comes first because the
    // subtraction is unsigned: for a line before the block it would wrap to a large number.
    const bool inSetting = i >= blockStart && settingLines.contains(i - blockStart);
    for (const std::string& word : hostWords) {
      EXPECT_TRUE(inSetting || text[i].find(word) == std::string::npos)
          << what << " shows a host's setting outside its list of each host's setting: " << text[i];
    }
  }
}

// --help and the manual page list each host's setting as the README's table
// gives it, and show no other.
TEST_F(DoorOverPtyTest, HelpAndManualPageShowTheReadmesHostSettingsAlone) {
  const std::vector<std::string> help = textLines(runDoor({"--help"}).console);
  const auto helpBlock = std::find_if(help.begin(), help.end(), [](const std::string& line) {
    return line.ends_with("so the door reads DOOR.CFG:");
  });
  ASSERT_NE(helpBlock, help.end());
  // The block ends at the first line that is empty or not indented. Testing empty() first keeps
  // line[0] from being read on an empty line.
  const auto helpBlockEnd = std::find_if(helpBlock + 1, help.end(), [](const std::string& line) {
    return line.empty() || line[0] != ' ';
  });
  expectOnlyTheReadmesHostSettings("--help", help, helpBlock - help.begin() + 1,
                                   helpBlockEnd - help.begin());

  // The page's source, with the escapes that its host settings use undone.
  std::vector<std::string> page =
      textLines(fileText(fs::path(VOSKELT_EXAMPLES_DIR) / ".." / "man" / "voskelt.1.in"));
  for (std::string& line : page) {
    // The order matters. A source text "\e-" stands for a backslash and a hyphen: with "\-"
    // handled first it correctly ends as "\-", while the other order would make "\-" of it and
    // then reduce that to "-".
    for (const auto& [escape, character] :
         std::vector<std::pair<std::string, std::string>>{{"\\-", "-"}, {"\\e", "\\"}}) {
      // Goes on behind the character just put in, so a backslash that came out of "\e" is not read
      // again as the beginning of another escape: "\ee" becomes "\e" and stays so.
      for (std::size_t at = line.find(escape); at != std::string::npos;
           at = line.find(escape, at + character.size())) {
        line.replace(at, escape.size(), character);
      }
    }
  }
  // The searches are chained: a missing section leaves the search for ".nf" an empty range, so the
  // one assertion below catches the loss of either. The lines between ".nf" and ".fi" are set
  // without filling, which is why their indents can be read as they stand.
  const auto section = std::find(page.begin(), page.end(), ".SH ON TODAY'S BBS HOSTS");
  const auto pageBlock = std::find(section, page.end(), ".nf");
  ASSERT_NE(pageBlock, page.end());
  const auto pageBlockEnd = std::find(pageBlock, page.end(), ".fi");
  expectOnlyTheReadmesHostSettings("the manual page", page, pageBlock - page.begin() + 1,
                                   pageBlockEnd - page.begin());
}

TEST_F(DoorOverPtyTest, OtherCommandLinesWithTheOptionWordsAreDoorRuns) {
  const std::string config = "COM1\r\nPCBOARD.SYS\r\nCHESS\r\n";
  writeFile("--help", config);
  writeFile("--version", config);
  const std::string notFound = failureNotices("File not found", 53);
  const auto notFoundLine = [](const std::string& config) {
    return "voskelt: " + config +
           ": cannot open the door configuration: No such file or directory (error 53 in line "
           "10040)";
  };
  // An empty diagnostic marks a run that must succeed, and it decides below which of the two
  // wrappers starts the door.
  struct Case {
    std::vector<std::string> arguments;
    std::string console;
    std::string diagnostic;
  };
  // A single space or a second argument is enough to make the words a door run. The first four
  // find the files written above and greet, three of them with an empty door name because no slash
  // follows. The last four name files that do not exist, such as "--help x" from two joined
  // arguments.
  const std::vector<Case> cases = {
      {{" --help"}, withCrBeforeLineFeeds(greetingConsole("JOHN", "")), ""},
      {{"--help "}, withCrBeforeLineFeeds(greetingConsole("JOHN", "")), ""},
      {{"--version", ""}, withCrBeforeLineFeeds(greetingConsole("JOHN", "")), ""},
      {{"--help/CHESS"}, withCrBeforeLineFeeds(greetingConsole("JOHN", "CHESS")), ""},
      {{"--help", "x"}, notFound, notFoundLine("--help x")},
      {{"--HELP"}, notFound, notFoundLine("--HELP")},
      {{"-h", "x"}, notFound, notFoundLine("-h x")},
      {{"-H"}, notFound, notFoundLine("-H")},
  };
  for (const Case& c : cases) {
    const SessionResult result =
        c.diagnostic.empty() ? runDoor(c.arguments) : runFailingDoor(c.arguments, c.diagnostic);
    EXPECT_EQ(result.console, c.console) << "[" << c.arguments.front() << "]";
    EXPECT_EQ(result.exitStatus,
              c.console == notFound ? exit_status::kErrorLogged : exit_status::kNormal);
  }
  // Four runs are in the log, one for each case with a diagnostic; the greeting runs between them
  // must have added nothing.
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040, 4, "", {todayText()});
}

// The sample host files, copied into the test's directory.
class CallerProgramTest : public DoorOverPtyTest {
 protected:
  // The base class runs first because it makes the directory that the copies go into.
  void SetUp() override {
    DoorOverPtyTest::SetUp();
    for (const char* name : {"DOOR.CFG", "PCBOARD.SYS", "PCBOARD.DAT", "LOCAL.CFG", "LOCAL.SYS"}) {
      // Three of the names were already written by the base class, and copy_file reports an error
      // for an existing target unless it is told to overwrite.
      fs::copy_file(fs::path(VOSKELT_EXAMPLES_DIR) / name, directory_ / name,
                    fs::copy_options::overwrite_existing);
    }
  }

  // Goes through run directly and not runDoor, since some of these tests expect the program to
  // write to standard error.
  SessionResult runCaller(std::vector<std::string> arguments) const {
    return run(VOSKELT_CALLER_PATH, std::move(arguments));
  }
};

// Pins the layout that the sample runs rely on. The four characters at offset 10 of a caller
// record are field 6: a rate in the remote sample, "LOCA" in the local one.
TEST_F(CallerProgramTest, SampleFilesHaveTheHostLayout) {
  EXPECT_EQ(readFile("PCBOARD.SYS").size(), 128u);
  EXPECT_EQ(readFile("LOCAL.SYS").size(), 128u);
  EXPECT_EQ(readFile("PCBOARD.SYS").substr(10, 4), "1440");
  EXPECT_EQ(readFile("LOCAL.SYS").substr(10, 4), "LOCA");
  EXPECT_EQ(readFile("DOOR.CFG").substr(0, 19), "COM1\r\nPCBOARD.SYS\r\n");
  EXPECT_EQ(readFile("LOCAL.CFG").substr(0, 17), "COM1\r\nLOCAL.SYS\r\n");

  const std::string host = readFile("PCBOARD.DAT");
  std::vector<std::string> lines;
  std::size_t start = 0;
  // After the loop start stands just behind the last CR LF, so it equals the size only when
  // nothing follows that line end.
  for (std::size_t end; (end = host.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(host.substr(start, end - start));
  }
  EXPECT_EQ(start, host.size()) << "the last line ends in CR LF";
  ASSERT_EQ(lines.size(), 45u);
  EXPECT_EQ(lines[43], "COM1");
  EXPECT_EQ(lines[44], "38400");
  for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos);
}

// The 177 bytes are the form feed, nine colour sequences of ten bytes each, and 86 bytes of text
// with the two CR LF pairs: 1 + 90 + 86. The number changes with the caller's first name and the
// door's name, here DEMO and CHESS.
TEST_F(CallerProgramTest, ShowsTheSampleRemoteRunRaw) {
  const SessionResult result = runCaller({"--door", VOSKELT_DOOR_PATH, "DOOR.CFG/CHESS"});

  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
  EXPECT_EQ(result.errors, "");
  // The door's console first, then what the caller received, then the line.
  const std::string expected = withCrBeforeLineFeeds(greetingConsole("DEMO", "CHESS")) +
                               "---- The caller received 177 bytes on COM1 (";
  // The report is checked in two pieces because the text in the parentheses after the port differs
  // from run to run. This first piece also fixes the order: nothing may come ahead of the door's
  // console.
  EXPECT_EQ(result.console.substr(0, expected.size()), expected);
  EXPECT_NE(result.console.find(") ----\n" + greetingBytes("DEMO", "CHESS", true) +
                                "---- Line settings left on COM1 ----\n"
                                "14400 bps, 8 data bits, parity N, 1 stop bit, CLOCAL on, "
                                "HUPCL off"),
            std::string::npos)
      << harness::escapeBytes(result.console);
  EXPECT_NE(result.console.find("---- The door ended with status 0 ----\n"
                                "---- Played a serial caller on COM1 ----\n"),
            std::string::npos)
      << result.console;
}

// The door's console is the caller's terminal then, so nothing comes ahead
// of the report, and the greeting is there once, raw; the terminal has its
// own settings back at the end. The newer sample needs no PCBOARD.DAT.
TEST_F(CallerProgramTest, PlaysAStandardIoHost) {
  for (const char* name : {"NEWER.CFG", "NEWER.SYS"}) {
    fs::copy_file(fs::path(VOSKELT_EXAMPLES_DIR) / name, directory_ / name);
  }
  const std::string played =
      "---- The door ended with status 0 ----\n"
      "---- Played a standard-I/O host: a cooked pseudo-terminal as the door's standard input, "
      "output, error and controlling terminal, COM1 set to - ----\n";
  for (const char* config : {"DOOR.CFG", "NEWER.CFG"}) {
    SCOPED_TRACE(config);
    // Removed only on the second turn, so the DOOR.CFG run before it still has its host
    // configuration. Swapping the two names in the loop would take the file away from DOOR.CFG as
    // well.
    if (std::string(config) == "NEWER.CFG") fs::remove(directory_ / "PCBOARD.DAT");
    const SessionResult result =
        runCaller({"--door", VOSKELT_DOOR_PATH, "--stdio", std::string(config) + "/CHESS"});

    EXPECT_EQ(result.exitStatus, exit_status::kNormal);
    EXPECT_EQ(result.errors, "");
    const std::string expected = "---- The caller received 177 bytes on COM1 (- on /dev/pts/";
    EXPECT_EQ(result.console.substr(0, expected.size()), expected) << result.console;
    // The settings are those the session gives a line at the start, CLOCAL off with HUPCL and
    // CRTSCTS on: the door writes to this terminal without setting it up as a serial port.
    EXPECT_NE(result.console.find(") ----\n" + greetingBytes("DEMO", "CHESS", true) +
                                  "---- Line settings left on COM1 ----\n"
                                  "38400 bps, 8 data bits, parity N, 1 stop bit, CLOCAL off, "
                                  "HUPCL on, CRTSCTS on, cooked\n" +
                                  played),
              std::string::npos)
        << harness::escapeBytes(result.console);
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  }
}

// The samples of today's hosts, each named on its own and by its directory:
// the greeting once, raw, and no byte of the DOOR.SYS password.
TEST_F(CallerProgramTest, PlaysAHostThatStartsTheDoorWithItsDropFile) {
  fs::create_directory(directory_ / "node1");
  for (const char* name : {"DOOR.SYS", "DOOR32.SYS"}) {
    fs::copy_file(fs::path(VOSKELT_EXAMPLES_DIR) / name, directory_ / name);
  }
  // The copy in the directory has its name in lower case, so the "node1" turn shows that the door
  // finds a drop file by its directory in that spelling too.
  fs::copy_file(fs::path(VOSKELT_EXAMPLES_DIR) / "DOOR32.SYS", directory_ / "node1/door32.sys");
  fs::remove(directory_ / "PCBOARD.DAT");
  for (const char* dropFile : {"DOOR.SYS", "DOOR32.SYS", "node1"}) {
    SCOPED_TRACE(dropFile);
    const SessionResult result =
        runCaller({"--door", VOSKELT_DOOR_PATH, "--drop-file", dropFile, "CHESS"});

    EXPECT_EQ(result.exitStatus, exit_status::kNormal);
    EXPECT_EQ(result.errors, "");
    const std::string expected =
        "---- The caller received 177 bytes on COM1 (handed over on /dev/pts/";
    EXPECT_EQ(result.console.substr(0, expected.size()), expected) << result.console;
    EXPECT_NE(result.console.find(") ----\n" + greetingBytes("DEMO", "CHESS", true) +
                                  "---- Line settings left on COM1 ----\n38400 bps"),
              std::string::npos)
        << harness::escapeBytes(result.console);
    EXPECT_NE(result.console.find("---- Played a host that starts the door with its drop file " +
                                  std::string(dropFile) + ": "),
              std::string::npos)
        << result.console;
    EXPECT_FALSE(holdsPieceOf(result.console, "NOTAPASSWORD"));
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  }
}

// The sample DOOR32.SYS names no handle (-1): the tool's copy names the
// connection, and the caller's end gets the greeting once.
TEST_F(CallerProgramTest, PlaysAHostThatHandsOverASocket) {
  fs::copy_file(fs::path(VOSKELT_EXAMPLES_DIR) / "DOOR32.SYS", directory_ / "DOOR32.SYS");
  const SessionResult result =
      runCaller({"--door", VOSKELT_DOOR_PATH, "--socket", "DOOR32.SYS", "CHESS"});

  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
  EXPECT_EQ(result.errors, "");
  const std::string expected =
      "---- The caller received 177 bytes on COM1 (a loopback TCP connection handed over as "
      "descriptor 3, 127.0.0.1:";
  EXPECT_EQ(result.console.substr(0, expected.size()), expected) << result.console;
  EXPECT_NE(result.console.find(") ----\n" + greetingBytes("DEMO", "CHESS", true) +
                                "---- Line settings left on COM1 ----\n"
                                "(none: the line is a socket)\n"
                                "---- The door ended with status 0 ----\n"
                                "---- Played a host that hands the door a loopback TCP "
                                "connection through DOOR32.SYS (line 2 set to 3), standard "
                                "input and output /dev/null ----\n"),
            std::string::npos)
      << harness::escapeBytes(result.console);
  // The first seven bytes are the sample's first two lines, "2" and "-1" with their line ends. The
  // handle 3 that the door was given must appear only in the tool's own copy.
  EXPECT_EQ(readFile("DOOR32.SYS").substr(0, 7), "2\r\n-1\r\n") << "the sysop's file changed";
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

// In this view control bytes are spelt out, and a real line break follows each escaped CR LF, so
// the greeting's two lines still stand apart. The last check covers the whole report: no raw
// escape byte may reach the reader's terminal.
TEST_F(CallerProgramTest, ShowsTheSampleRemoteRunEscaped) {
  const SessionResult result =
      runCaller({"--door", VOSKELT_DOOR_PATH, "--escaped", "DOOR.CFG/CHESS"});

  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
  EXPECT_NE(result.console.find(
                ") ----\n"
                "\\f\\e[1;32;40mPlease wait, \\e[1;37;40mDEMO\\e[1;32;40m, while the "
                "\\e[1;33;40mCHESS\\e[1;35;40m Door \\e[1;32;40mis loaded\\r\\n\n"
                "\\e[1;36;40m(Approx:\\e[1;31;40m 15 - 45 \\e[1;36;40mseconds) . . . .\\r\\n\n"
                "---- Line settings"),
            std::string::npos)
      << result.console;
  EXPECT_EQ(result.console.find('\x1b'), std::string::npos);
}

TEST_F(CallerProgramTest, ReturnsTheDoorsStatus) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* shown;
  };
  // One run that succeeds without using the line, one whose line is on COM2 while DOOR.CFG names
  // COM1, which ends in error 68, and one without its configuration, error 53. The program must
  // hand on the door's status in each, as well as show it.
  const std::vector<Case> cases = {
      {{"--door", VOSKELT_DOOR_PATH, "LOCAL.CFG/CHESS"},
       exit_status::kNormal,
       "Please wait, SYSOP, while the CHESS Door is loaded\r\n"},
      {{"--door", VOSKELT_DOOR_PATH, "--com2", "DOOR.CFG/CHESS"},
       exit_status::kErrorLogged,
       "Error  68 in line  10040\r\n"},
      {{"--door", VOSKELT_DOOR_PATH, "NOTHERE.CFG/CHESS"},
       exit_status::kErrorLogged,
       "Error  53 in line  10040\r\n"},
  };
  for (const Case& c : cases) {
    const SessionResult result = runCaller(c.arguments);
    EXPECT_EQ(result.exitStatus, c.status) << c.arguments.back();
    EXPECT_NE(result.console.find(c.shown), std::string::npos) << result.console;
    // Stops before the port's digit, because the --com2 case reports another port than the other
    // two.
    EXPECT_NE(result.console.find("---- The caller received 0 bytes on COM"), std::string::npos)
        << result.console;
  }
}

TEST_F(CallerProgramTest, VersionIsTheProjects) {
  const SessionResult result = runCaller({"--version"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.console, "voskelt-caller " VOSKELT_PROJECT_VERSION "\n" + kCopyrightLines);
  EXPECT_EQ(result.errors, "");
}

TEST_F(CallerProgramTest, BadOptionShowsUsage) {
  // An unknown option is settled before a door is started: usage on standard error, nothing on the
  // console, no log file, and a status that is the program's own.
  const SessionResult result = runCaller({"--bogus", "DOOR.CFG/CHESS"});

  EXPECT_EQ(result.exitStatus, 64);
  EXPECT_EQ(result.console, "");
  EXPECT_NE(result.errors.find("Usage: voskelt-caller"), std::string::npos) << result.errors;
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

TEST_F(CallerProgramTest, DoorThatCannotBeStartedIsASessionFailure) {
  SessionOptions options;
  options.program = (directory_ / "no-such-door").string();
  // The same missing program is tried on two levels. The session library reports it with an
  // exception, and the caller program must turn that into a message and a status of its own
  // instead of ending on an uncaught exception.
  EXPECT_THROW(caller::runSession(options), std::system_error);

  const SessionResult result = runCaller({"--door", options.program, "DOOR.CFG/CHESS"});
  EXPECT_EQ(result.exitStatus, 71);
  EXPECT_EQ(result.console, "");
  EXPECT_NE(result.errors.find("cannot start " + options.program), std::string::npos)
      << result.errors;
}

}  // namespace
}  // namespace voskelt::test
