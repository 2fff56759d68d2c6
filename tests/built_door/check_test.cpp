// voskelt --check on the built door: the arguments of a real run behind
// "--check", in host set-ups that each go right or wrong in their own way.
// Each report is read line by line where the run's first write would have
// gone (or its notices, for a run that fails before its line is open) and
// on standard error; no file changes, no command starts, no byte of the
// caller's password shows.

#include <gtest/gtest.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/environment.h"
#include "harness/escape.h"
#include "harness/loopback.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "support/built_door.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"

namespace voskelt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The DOOR32.SYS's socket: not one of the standard three.
constexpr int kHandle = 5;
// A relative name, so the command would leave this file in the door directory. It is passed to the
// command as its first argument, and the test asserts afterwards that the file is not there.
constexpr const char* kCommandReport = "command.report";
// The record's password and the rest of the caller's name: private.
const std::vector<std::string> kPrivate = {"SECRETWORD", kDoorSysPassword, "SMITH", "Smith"};

// Where the host puts the caller.
enum class Line {
  Terminal,   // a pseudo-terminal as standard input and output; standard error a pipe
  Pipes,      // standard output and standard error pipes
  TcpSocket,  // a loopback socket at kHandle; standard input and output /dev/null
  Device,     // COM1 a pseudo-terminal the door opens; standard output a pipe, the console
};

// One row of the table below: how to place the caller, what to run, what to change first and what
// must come back. The rows are built by position, so a new field belongs at the end with a
// default, as the last two have.
struct CheckCase {
  // Also the suffix of the test's name, so it must be unique among the rows and hold only letters
  // and digits.
  const char* name;
  Line line;
  // Starts with the arguments for the door itself; a command, if there is one, follows behind
  // "--".
  std::vector<std::string> arguments;  // after --check
  // Runs in the test's body before the first snapshot, so whatever it adds, removes or changes
  // counts as the starting state and not as a write by the door.
  std::function<void()> arrange;       // in the door directory, after the fixture's files
  // The exit status of the check itself, which is also the number in the report's last line: 0 for
  // a good run, 1 for a reported error even when the command would still start, 127 or 126 for a
  // command that cannot be started.
  int status;
  // The report's lines, each a regular expression, as the caller's line (or
  // the console) gets them; standard error gets the same.
  std::vector<std::string> report;
  // The device of COM1; null: a path that does not exist.
  const char* com1 = nullptr;
  // Set where the outcome depends on file permissions, which root would pass regardless.
  bool unprivileged = false;
};

// Found by GoogleTest through the type's namespace; without it a failure would print the row as
// raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Every file under the directory, with its size and modification time.
std::map<std::string, std::string> snapshot(const fs::path& directory) {
  // Keyed by path, so comparing two maps shows a file added, removed or altered. The directory
  // that is walked is not an entry itself, only what lies under it, so its own mode and time play
  // no part.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    // lstat looks at a symbolic link itself and not at its target, so a link that was swapped or
    // left dangling is still recorded.
    struct stat info {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0) << entry.path();
    std::ostringstream facts;
    // The mode catches a chmod, and the nanoseconds catch a rewrite that leaves the size as it was
    // within the same second.
    facts << info.st_mode << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << '.'
          << info.st_mtim.tv_nsec;
    files[entry.path().string()] = facts.str();
  }
  return files;
}

// Splits at CR LF and drops the pair. An empty text gives no lines, and a lone LF stays inside its
// line, where the pattern will then fail to match.
std::vector<std::string> reportLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The search resumes two bytes on, past the CR LF just found. The loop ends when no pair is
  // left, with start at the first byte not yet taken.
  for (std::size_t end = 0; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // A last line without its CR LF is kept but marked, so that it fails against its pattern:
  // "a\r\nb" gives "a" and "b (no CR LF at the end)".
  if (start < text.size()) lines.push_back(text.substr(start) + " (no CR LF at the end)");
  return lines;
}

// Whether `text` is all of what the extended regular expression
// `pattern` matches.
bool matchesWhole(const std::string& text, const std::string& pattern) {
  regex_t compiled{};
  // regexec is content with a match anywhere in the text, hence the anchors. The parentheses keep
  // them around the whole pattern: without them "a|b" would become "^a|b$" and accept "ax".
  if (::regcomp(&compiled, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
    ADD_FAILURE() << "not a pattern: " << pattern;
    return false;
  }
  // A null match array is enough, as REG_NOSUB asks for a yes or no only. The result is held in a
  // variable because the pattern must be freed before returning.
  const bool matches = ::regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
  ::regfree(&compiled);
  return matches;
}

// Checks one stream against the patterns, line by line and in order. The fatal assertion leaves
// this function only, so the test goes on to the next stream and its other checks.
void expectReport(const std::string& where, const std::string& text,
                  const std::vector<std::string>& expected) {
  // Adds the stream's name and all its bytes, escaped, to each failure below, which a bare
  // difference in line count would not explain.
  SCOPED_TRACE(where + ": [" + harness::escapeBytes(text) + "]");
  const std::vector<std::string> lines = reportLines(text);
  // Must be fatal: the loop indexes both lists with the same i.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(matchesWhole(lines[i], expected[i]))
        << "line " << i + 1 << ": " << lines[i] << "\n  expected: " << expected[i];
  }
}

// A fixed part of a line, escaped for a regular expression.
std::string literal(const std::string& text) {
  // Puts a backslash before each character that has a meaning in an extended regular expression:
  // "DOOR.SYS" becomes "DOOR\.SYS", so the dot no longer matches any character.
  std::string escaped;
  for (const char c : text) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A file modified `age` ago.
void writeStale(const std::string& path, const std::string& bytes, std::chrono::seconds age) {
  {
    // The inner block closes the stream, and so flushes it, before the time is set. A write that
    // came later would make the file new again.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// Adds two node directories to the base fixture's files, one drop file in each, for the rows that
// name them with --drop-file.
class CheckTest : public HostDirectoryTest, public ::testing::WithParamInterface<CheckCase> {
 protected:
  void SetUp() override {
    // Comes first, since the paths below are relative to the working directory, which the test
    // takes for the door directory.
    HostDirectoryTest::SetUp();
    fs::create_directory("node1");
    writeFile("node1/DOOR.SYS", DoorSys{}.text());
    Door32Sys door32;
    door32.lines[1] = "2";
    // The handle in the record must be the number under which the test hands the socket over, or
    // the door would look at another descriptor.
    door32.lines[2] = std::to_string(kHandle);
    // Kept apart from node1 because the report lists other drop files in the same directory, and
    // the good runs expect "none".
    fs::create_directory("node2");
    writeFile("node2/DOOR32.SYS", door32.text());
    writeFile("NOT-A-PROGRAM", "plain text\n");
    // Sets the mode outright, whatever the umask: readable but not executable, which the row
    // expecting status 126 relies on.
    ASSERT_EQ(::chmod("NOT-A-PROGRAM", 0644), 0);
  }
};

TEST_P(CheckTest, ReportsTheRunAndDoesNothingOfIt) {
  const CheckCase& c = GetParam();
  c.arrange();
  // An assertion that fails inside arrange returns from that lambda only, so the test has to look
  // for it here and stop before it runs the door in a half-made set-up.
  if (IsSkipped() || HasFatalFailure()) return;
  const fs::path directory = fs::current_path();
  // Taken after arrange and before the launch; the same walk after the run must give an equal map.
  const std::map<std::string, std::string> before = snapshot(directory);

  harness::Launch launch;
  launch.program = VOSKELT_DOOR_PATH;
  launch.arguments = {"--check"};
  launch.arguments.insert(launch.arguments.end(), c.arguments.begin(), c.arguments.end());
  // A last resort for the sysop's lines that must stay unwritten.
  launch.environment = harness::programEnvironment(
      {"PCB", "VOSKELT_SYSOP_LOG=" + (directory / "sysop.log").string()}, 1,
      c.com1 != nullptr ? c.com1 : harness::missingComPath(1));
  launch.defaultSignals = true;
  launch.unprivileged = c.unprivileged;
  // Declared outside the condition so that the copy lasts until the test ends, and with it the
  // path the child is started from. Only root needs it; for another user the built door runs as it
  // is.
  std::optional<DoorCopy> copy;
  if (c.unprivileged && ::geteuid() == 0) {
    copy.emplace();
    launch.program = copy->path();
  }

  harness::Pipe errors;
  harness::openPipe(errors);
  // Standard error is a pipe in every set-up, which is why opening() can name it so for all of
  // them.
  launch.errors = errors.writeEnd.get();
  harness::PseudoTerminal pty;
  harness::Pipe output;
  harness::Connection connection;
  const harness::Fd null = harness::openNull();
  // The default for standard input; only the terminal set-up replaces it.
  launch.input = null.get();
  int callerFd = -1;
  switch (c.line) {
    case Line::Terminal:
      // One descriptor serves as both input and output, and the test reads what the door writes
      // from the master side.
      launch.input = launch.output = pty.holdSlave(harness::PseudoTerminal::SlaveMode::AsMade);
      launch.controllingTerminal = true;
      callerFd = pty.master();
      break;
    case Line::Pipes:
      harness::openPipe(output);
      launch.output = output.writeEnd.get();
      callerFd = output.readEnd.get();
      break;
    case Line::Device:
      pty.holdSlave(harness::PseudoTerminal::SlaveMode::Raw);
      // Replaces the environment built above, because COM1 must now name this pseudo-terminal. The
      // door gets only the path and has to open the device itself; its standard output is a
      // separate pipe.
      launch.environment = harness::programEnvironment(
          {"PCB", "VOSKELT_SYSOP_LOG=" + (directory / "sysop.log").string()}, 1, pty.slavePath());
      harness::openPipe(output);
      launch.output = output.writeEnd.get();
      callerFd = pty.master();
      break;
    case Line::TcpSocket:
      connection = harness::connectOverLoopback();
      launch.output = null.get();
      // The door's end of the connection arrives as descriptor kHandle, while standard output is
      // /dev/null, so the report can reach the caller only through the socket.
      launch.handed = {{connection.door.get(), kHandle}};
      callerFd = connection.caller.get();
      break;
  }

  std::string callerBytes;
  std::string errorBytes;
  std::string consoleBytes;  // of a door that opens its line itself
  harness::Ending ending;
  {
    harness::Child child(launch);
    // The child has its own copies by now. While this process kept a write end open, reading would
    // not come to an end of file, and collecting would last until the deadline.
    output.writeEnd.reset();
    errors.writeEnd.reset();
    connection.door.reset();
    // The streams are gathered in one call, each into its own string, so that the two copies of
    // the report can be checked separately.
    std::vector<harness::Source> sources = {{callerFd, &callerBytes},
                                            {errors.readEnd.get(), &errorBytes}};
    // In the other set-ups standard output is the caller's line or /dev/null, so there is no
    // separate console to read.
    if (c.line == Line::Device) sources.push_back({output.readEnd.get(), &consoleBytes});
    ending = child.collect(sources, std::chrono::steady_clock::now() + 20s);
  }
  // One row takes away write permission, without which the entries could not be removed again. The
  // second snapshot does not see this change, as it leaves out the directory itself.
  fs::permissions(directory, fs::perms::owner_all);

  // Asks for a normal exit within the 20 seconds; a death by signal or a timeout fails even if the
  // report was complete.
  EXPECT_TRUE(ending.exited && !ending.timedOut && ending.exitStatus == c.status)
      << "status " << ending.status();
  // The caller's line and standard error are held to the same list, so a row states its report
  // once.
  expectReport("the caller's line", callerBytes, c.report);
  expectReport("standard error", errorBytes, c.report);
  // With a device the report belongs on the opened line and not on the console; in the other
  // set-ups this string stays empty because nothing is read into it.
  EXPECT_EQ(consoleBytes, "");
  EXPECT_EQ(snapshot(directory), before) << "a file was written";
  // A new file would also upset the snapshot; this check tells a started command from some other
  // write.
  EXPECT_FALSE(fileExists(kCommandReport)) << "the command was started";
  const std::string everything = callerBytes + errorBytes + consoleBytes;
  // The console's bytes are searched too. The surname is listed in both spellings because the
  // records differ in case: the reports show "JOHN" from DOOR.SYS and "John" from DOOR32.SYS.
  for (const std::string& secret : kPrivate) {
    EXPECT_FALSE(holdsPieceOf(everything, secret, 5)) << secret;
  }
}

// The lines every report begins with, for a door directory the door's user
// can write and a standard error pipe.
std::vector<std::string> opening() {
  // Keep the order and the count: the row for the unwritable directory takes the first and third
  // lines by index and puts its own in place of the second.
  return {
      literal("voskelt --check: what this run would do; no file written, no COMMAND started"),
      R"(Door directory: /.+; VOSKELT\.ERR can be appended there as .+ \([0-9]+\))",
      literal("Failure reasons go to: standard error, a pipe"),
  };
}

// Takes the first list by value and appends to that copy, so calls can be nested and the caller's
// list stays unchanged.
std::vector<std::string> with(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The "--" that ends the door's own arguments is part of the list. The last entry holds spaces and
// is still a single argument.
std::vector<std::string> commandAfter() {
  return {"--", VOSKELT_COMMAND_REPORT_PATH, kCommandReport, "42", "1", "the slow door"};
}

std::vector<std::string> arguments(std::vector<std::string> door, bool command) {
  if (command) door = with(door, commandAfter());
  return door;
}

// Any number of seconds will do, since time passes between writing the file and running the door.
// An age given in days, such as "3 d old", does not match.
const std::string kAge = "[0-9]+ s old";
// Only the path goes through literal(), as it may hold dots; the words around it have no special
// characters.
const std::string kCommandFound =
    "Command: " + literal(VOSKELT_COMMAND_REPORT_PATH) + ", which can be started";
const std::string kNoCommand = literal("Command: none (no \"--\" on the command line)");

// Gives the log entry quoted in the report, with the date and time as digits of fixed width
// because they differ from run to run. For logLine(53) the text begins " ERROR  53  AT LINE  10040
// ON".
std::string logLine(int error) {
  return "VOSKELT\\.ERR would get: \" ERROR  " + std::to_string(error) +
         "  AT LINE  10040  ON [0-9]{2}-[0-9]{2}-[0-9]{4} AT [0-9]{2}:[0-9]{2}:[0-9]{2}\"";
}

// The report's lines after the opening for a run that fails before it has
// read its caller file: `command` is the command's line and the failures.
std::vector<std::string> failedBeforeTheLine(const std::string& callerFile,
                                             const std::string& directory,
                                             const std::vector<std::string>& command, int error,
                                             const std::string& commandFollows) {
  // The arguments are inserted as patterns and not escaped here, so the caller writes
  // "node1/DOOR\\.SYS". Nothing is known of the record yet, hence the fixed lines on layout and
  // line.
  std::vector<std::string> lines = {
      "Caller file: " + callerFile, "Other drop files in " + directory + ": none",
      literal("Layout: not read"), literal("Caller's line: not opened")};
  lines = with(lines, command);
  lines.push_back(logLine(error));
  // The tail is left out when commandFollows is empty, which is the case without a command;
  // otherwise it is joined with a comma, as in ", then COMMAND would start".
  lines.push_back(literal("Status: 1, an error would be reported and logged") +
                  (commandFollows.empty() ? "" : ", " + commandFollows));
  return lines;
}

// The first four rows are good runs, one for each kind of line; the rest change one thing about
// the host or the command. Where a row is not about the layout or the line, ".+" accepts whatever
// the report says there.
INSTANTIATE_TEST_SUITE_P(
    SetUps, CheckTest,
    ::testing::Values(  // one set-up each
        CheckCase{"GoodRunOnATerminal", Line::Terminal,
                  arguments({"--drop-file", "node1/DOOR.SYS", "CHESS"}, true), [] {}, 0,
                  with(opening(), {"Caller file: node1/DOOR\\.SYS, " + kAge,
                                   literal("Other drop files in node1: none"),
                                   literal("Layout: DOOR.SYS; first name \"JOHN\", "
                                           "ANSI yes, rate 38400, "
                                           "local login no"),
                                   ("Caller's line: standard output, "
                                    "/dev/pts/[0-9]+, a terminal \\(COM1: "
                                    "the line handed over\\); chosen: standard "
                                    "output is /dev/pts/[0-9]+, a terminal"),
                                   kCommandFound, "Failure: none",
                                   literal("Status: 0, the greeting would be sent, "
                                           "then COMMAND would start")})},
        CheckCase{
            "GoodRunOnPipes", Line::Pipes, arguments({"DOOR.CFG/CHESS"}, false), [] {}, 0,
            with(opening(),
                 {"Caller file: PCBOARD\\.SYS, " + kAge,
                  literal("Other drop files in the door directory: none"),
                  literal("Layout: PCBOARD.SYS, the 1988 layout; first name "
                          "\"JOHN\", ANSI "
                          "yes, rate 1440, local login no"),
                  literal("Caller's line: standard output, a pipe (COM1: VOSKELT_COM1); "
                          "chosen: DOOR.CFG names COM1"),
                  kNoCommand, "Failure: none", literal("Status: 0, the greeting would be sent")}),
            "-"},
        CheckCase{"GoodRunOnATcpSocket", Line::TcpSocket,
                  arguments({"--drop-file", "node2/DOOR32.SYS", "CHESS"}, true), [] {}, 0,
                  with(opening(),
                       {"Caller file: node2/DOOR32\\.SYS, " + kAge,
                        literal("Other drop files in node2: none"),
                        literal("Layout: DOOR32.SYS; first name \"John\", ANSI yes, rate 38400, "
                                "local login no"),
                        ("Caller's line: descriptor 5, a socket to 127\\.0\\.0\\.1 port "
                         "[0-9]+ \\(COM1: the line handed over\\); chosen: descriptor 5, "
                         "which the drop file names, is a connected TCP socket, which "
                         "comes before standard output"),
                        kCommandFound, "Failure: none",
                        literal("Status: 0, the greeting would be sent, then COMMAND would "
                                "start")})},
        CheckCase{
            "GoodRunOnADevice", Line::Device, arguments({"DOOR.CFG/CHESS"}, true), [] {}, 0,
            with(opening(), {"Caller file: PCBOARD\\.SYS, " + kAge,
                             literal("Other drop files in the door directory: none"),
                             literal("Layout: PCBOARD.SYS, the 1988 layout; first name \"JOHN\", "
                                     "ANSI "
                                     "yes, rate 1440, local login no"),
                             ("Caller's line: /dev/pts/[0-9]+, a device at 14400 bits/s \\(COM1: "
                              "VOSKELT_COM1\\); chosen: DOOR\\.CFG names COM1"),
                             kCommandFound, "Failure: none",
                             literal("Status: 0, the greeting would be sent, then COMMAND would "
                                     "start")})},
        CheckCase{"DoorDirectoryTheDoorsUserCannotWrite",
                  Line::Pipes,
                  arguments({"DOOR.CFG/CHESS"}, false),
                  [] {
                    // Root writes into a read-only directory all the same,
                    // so root's door runs as nobody, in a directory of
                    // nobody's.
                    if (::geteuid() == 0) {
                      // Needed because the mode set next grants rights to the owner alone: under
                      // root's ownership, nobody could not even enter the directory.
                      ASSERT_EQ(::chown(".", 65534, 65534), 0);
                    }
                    // Replaces the whole mode. The owner can still list the directory and read
                    // PCBOARD.SYS but cannot create a file, so the run stays good and only the
                    // VOSKELT.ERR line changes.
                    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
                  },
                  0,
                  {opening()[0],
                   ("Door directory: /.+; VOSKELT\\.ERR cannot be appended there as .+ "
                    "\\([0-9]+\\): Permission denied"),
                   opening()[2], "Caller file: PCBOARD\\.SYS, " + kAge,
                   literal("Other drop files in the door directory: none"),
                   literal("Layout: PCBOARD.SYS, the 1988 layout; first name \"JOHN\", "
                           "ANSI "
                           "yes, rate 1440, local login no"),
                   literal("Caller's line: standard output, a pipe (COM1: VOSKELT_COM1); "
                           "chosen: DOOR.CFG names COM1"),
                   kNoCommand, "Failure: none", literal("Status: 0, the greeting would be sent")},
                  "-",
                  true},
        CheckCase{"StaleDoor32SysBesideAFreshDoorSys", Line::Pipes,
                  arguments({"--drop-file", "node1", "CHESS"}, true),
                  [] {
                    // 72 hours is the "3 d old" in the expected line. The row names the directory
                    // and not a file, so the door has to choose, and the old record must lose to
                    // the fixture's fresh DOOR.SYS.
                    writeStale("node1/DOOR32.SYS", Door32Sys{}.text(), 72h);
                    // An age of zero makes this one as fresh as DOOR.SYS, so it is listed as "of
                    // the call" and not as left out, though DOOR.SYS is still the file that is
                    // read.
                    writeStale("node1/DORINFO1.DEF", "the call's own\r\n", 0s);
                  },
                  0,
                  with(opening(), {"Caller file: node1/DOOR\\.SYS, " + kAge,
                                   "Other drop files in node1: DORINFO1\\.DEF, " + kAge +
                                       ", of the call; DOOR32\\.SYS, 3 d old, left out as older",
                                   literal("Layout: DOOR.SYS; first name \"JOHN\", ANSI yes, "
                                           "rate 38400, "
                                           "local login no"),
                                   literal("Caller's line: standard output, a pipe (COM1: the "
                                           "line handed "
                                           "over); chosen: standard output is a pipe"),
                                   kCommandFound, "Failure: none",
                                   literal("Status: 0, the greeting would be sent, then COMMAND "
                                           "would start")})},
        CheckCase{
            "MissingDropFile", Line::Pipes,
            arguments({"--drop-file", "node1/DOOR.SYS", "CHESS"}, true),
            [] { fs::remove("node1/DOOR.SYS"); }, 1,
            with(opening(),
                 failedBeforeTheLine("node1/DOOR\\.SYS, not found there", "node1",
                                     {kCommandFound,
                                      literal("Failure: node1/DOOR.SYS: cannot read the caller "
                                              "record: No such file or directory (error 53 in "
                                              "line 10040)")},
                                     53, "then COMMAND would start"))},
        // Where the run's notices would show: on the caller's terminal, which
        // is the door's standard output.
        CheckCase{"MissingDropFileOnATerminal", Line::Terminal,
                  arguments({"--drop-file", "node1/DOOR.SYS", "CHESS"}, false),
                  [] { fs::remove("node1/DOOR.SYS"); }, 1,
                  with(opening(),
                       failedBeforeTheLine(
                           "node1/DOOR\\.SYS, not found there", "node1",
                           {kNoCommand, literal("Failure: node1/DOOR.SYS: cannot read the caller "
                                                "record: No such file or directory (error 53 in "
                                                "line 10040)")},
                           53, ""))},
        CheckCase{
            "CommandNotFound",
            Line::Pipes,
            {"DOOR.CFG/CHESS", "--", "voskelt-no-such-command", "x"},
            [] {},
            127,
            with(opening(), {"Caller file: PCBOARD\\.SYS, " + kAge,
                             literal("Other drop files in the door directory: none"), ".+", ".+",
                             literal("Command: voskelt-no-such-command cannot be started: "
                                     "No such file or directory (status 127)"),
                             "Failure: none",
                             literal("Status: 127, the greeting would be sent, but COMMAND "
                                     "would not start")}),
            "-"},
        CheckCase{
            "CommandNotExecutable",
            Line::Pipes,
            {"DOOR.CFG/CHESS", "--", "./NOT-A-PROGRAM"},
            [] {},
            126,
            with(opening(), {"Caller file: PCBOARD\\.SYS, " + kAge,
                             literal("Other drop files in the door directory: none"), ".+", ".+",
                             literal("Command: ./NOT-A-PROGRAM cannot be started: "
                                     "Permission denied (status 126)"),
                             "Failure: none",
                             literal("Status: 126, the greeting would be sent, but COMMAND "
                                     "would not start")}),
            "-"},
        // VOSKELT_COM1 names a path that does not exist.
        CheckCase{"DeviceThatCannotBeOpened", Line::Pipes, arguments({"DOOR.CFG/CHESS"}, true),
                  [] {}, 1,
                  with(opening(),
                       {"Caller file: PCBOARD\\.SYS, " + kAge,
                        literal("Other drop files in the door directory: none"),
                        literal("Layout: PCBOARD.SYS, the 1988 layout; first name \"JOHN\", "
                                "ANSI "
                                "yes, rate 1440, local login no"),
                        literal("Caller's line: not opened"), kCommandFound,
                        ("Failure: /.+ \\(COM1\\): cannot open the caller's line: No such "
                         "file "
                         "or directory \\(error 68 in line 10040\\)"),
                        logLine(68),
                        literal("Status: 1, an error would be reported and logged, then COMMAND "
                                "would start")})}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

}  // namespace
}  // namespace voskelt::test
