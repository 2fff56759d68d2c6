// The built door started as today's hosts start it with their drop file,
// "voskelt --drop-file PATH DOOR-NAME": the caller on its standard I/O, a
// cooked pseudo-terminal that is its controlling terminal or three pipes,
// VOSKELT_COM1 mapped to a missing path that the drop-file form never uses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "harness/environment.h"
#include "harness/escape.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "setup/caller_file.h"
#include "support/built_door.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"
#include "support/exitinfo_records.h"
#include "support/host_drop_files.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Chooses what the door gets as its standard descriptors. Terminal puts one pseudo-terminal on all
// three, Pipes gives each its own pipe, and DevNull is Pipes with standard output sent to
// /dev/null instead, so callerBytes stays empty in such a run.
enum class Caller { Terminal, Pipes, DevNull };

// What one run of the door left behind. The tests judge it only through these fields, since the
// child, pipes and terminal are gone once runWithDropFile returns.
struct DropFileRun {
  harness::Ending ending;
  // In a terminal run this also holds whatever the door wrote to standard error, because both
  // descriptors are the same terminal. An exact comparison of these bytes therefore catches stray
  // error text too.
  std::string callerBytes;
  std::string errors;  // on the error pipe, or the terminal's share of it
  SteadyClock::duration took{};
};

// GoogleTest finds this overload by its name and argument type when a test calls
// PrintToString(run). The caller's bytes are escaped so that their control sequences do not act on
// the screen of whoever runs the tests.
void PrintTo(const DropFileRun& run, std::ostream* os) {
  *os << "status " << run.ending.status() << (run.ending.timedOut ? " (timed out)" : "")
      << " after " << std::chrono::duration<double>(run.took).count() << " s, caller ["
      << harness::escapeBytes(run.callerBytes) << "], errors [" << run.errors << "]";
}

// Starts the door, collects its output until it ends or 20 seconds pass, and returns the result.
// Each word of doorName becomes its own argument; with the default, the tests expect the greeting
// to say "LEGEND OF LORD", the words joined by single spaces.
DropFileRun runWithDropFile(Caller caller, const std::string& path,
                            const std::vector<std::string>& doorName = {"LEGEND", "OF", "LORD"}) {
  harness::Launch launch;
  launch.program = VOSKELT_DOOR_PATH;
  launch.arguments = {"--drop-file", path};
  launch.arguments.insert(launch.arguments.end(), doorName.begin(), doorName.end());
  launch.environment = harness::programEnvironment({"PCB"}, 1, harness::missingComPath(1));
  launch.defaultSignals = true;

  DropFileRun run;
  // The terminal, the pipes and devNull are declared outside the branches because launch and
  // sources hold bare descriptor numbers taken from them. They have to stay alive until collect
  // has returned.
  harness::PseudoTerminal pty;
  harness::Pipe input;
  harness::Pipe output;
  harness::Pipe errors;
  harness::Fd devNull;
  // Each source pairs a descriptor to read with the string its bytes go to. The strings are fields
  // of run, so run must stay in place until collect is done.
  std::vector<harness::Source> sources;
  if (caller == Caller::Terminal) {
    // AsMade leaves the terminal in its cooked state, in which the terminal itself puts a CR
    // before each LF written to it.
    const int terminal = pty.holdSlave(harness::PseudoTerminal::SlaveMode::AsMade);
    launch.input = launch.output = launch.errors = terminal;
    launch.controllingTerminal = true;
    // One source is enough here: output and errors leave through the same master side, in the
    // order written, and cannot be told apart afterwards.
    sources.push_back({pty.master(), &run.callerBytes});
  } else {
    harness::openPipe(input);
    harness::openPipe(output);
    harness::openPipe(errors);
    // Nothing is ever written to this pipe, and its write end stays open here until the function
    // returns. A door that reads its input finds neither bytes nor an end of file.
    launch.input = input.readEnd.get();
    launch.errors = errors.writeEnd.get();
    // The output pipe has been opened in this case too but is neither given to the door nor read,
    // as there is nothing to collect from /dev/null.
    if (caller == Caller::DevNull) {
      devNull.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
      launch.output = devNull.get();
    } else {
      launch.output = output.writeEnd.get();
      sources.push_back({output.readEnd.get(), &run.callerBytes});
    }
    sources.push_back({errors.readEnd.get(), &run.errors});
  }
  // Taken before the child is started, so both the deadline and run.took include the time the
  // start itself needs.
  const SteadyClock::time_point started = SteadyClock::now();
  harness::Child door(launch);
  // The parent's copies of the door's pipe ends may go only after the child has been started with
  // them. If the write ends stayed open here, the read ends would never report an end of file,
  // even after the door had exited. In a terminal run these pipes were never opened.
  input.readEnd.reset();
  output.writeEnd.reset();
  errors.writeEnd.reset();
  run.ending = door.collect(sources, started + 20s);
  run.took = SteadyClock::now() - started;
  return run;
}

// An exit status means something only after a normal exit, so a run that was ended by a signal or
// ran out of time fails here whatever number exitStatus holds.
bool endedWith(const DropFileRun& run, int status) {
  return run.ending.exited && !run.ending.timedOut && run.ending.exitStatus == status;
}

// Drop files as the hosts write them ------------------------------------------

struct HostCase {
  // Also the test's name in GoogleTest, which accepts only letters, digits and underscores there
  // and needs each name in the suite to be different.
  const char* name;
  Caller caller;
  // Files in the node directory, with their modification times.
  std::vector<std::tuple<std::string, std::string, std::chrono::milliseconds>> files;
  // Either the drop file itself or the directory that holds it; with a directory, the door has to
  // choose among the files.
  std::string path;  // in the test's directory
  // The first word of the name in the file that should be read, with its case kept: "wwiv user"
  // gives "wwiv". In the rows with several files it often shows which of them the door chose.
  std::string firstName;
  bool ansi;
};

// Without this, GoogleTest would describe a failing parameter by dumping the raw bytes of the
// struct.
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class DropFileHostTest : public HostDirectoryTest,
                         public ::testing::WithParamInterface<HostCase> {};

TEST_P(DropFileHostTest, CallerGetsTheGreetingOnceAndNoByteOfThePassword) {
  const HostCase& c = GetParam();
  std::filesystem::create_directories("node 1");
  for (const auto& [name, bytes, modified] : c.files) {
    writeFile("node 1/" + name, bytes);
    // utimensat takes whole seconds and a nanosecond part from 0 to 999,999,999. Rounding down
    // keeps the rest in that range: 1,700,000,000,003 ms becomes 1,700,000,000 s and 3,000,000 ns.
    const std::chrono::seconds whole = std::chrono::floor<std::chrono::seconds>(modified);
    const timespec at{
        whole.count(),
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified - whole).count()};
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {at, at};
    // The test stops if a time cannot be set, since the files would otherwise carry the moment
    // they were written and the choice within a directory would no longer be the one the row
    // describes.
    ASSERT_EQ(::utimensat(AT_FDCWD, ("node 1/" + name).c_str(), times, 0), 0);
  }
  // The caller's data has to come from the drop file, so no PCBOARD.DAT may lie in the test's
  // directory during the run.
  removeFile("PCBOARD.DAT");

  const DropFileRun run = runWithDropFile(c.caller, c.path);

  EXPECT_TRUE(endedWith(run, exit_status::kNormal)) << ::testing::PrintToString(run);
  // The whole output is compared, so a second greeting or a single extra byte fails. Escaping both
  // sides keeps a mismatch readable.
  EXPECT_EQ(harness::escapeBytes(run.callerBytes),
            harness::escapeBytes(greetingBytes(c.firstName, "LEGEND OF LORD", c.ansi)));
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  EXPECT_FALSE(holdsPieceOf(run.callerBytes + run.errors, kDoorSysPassword));
}

// Each sample starts from the default file and changes only what the lambda sets. Indexes into
// lines count from 1, as the lines of the file do: lines[20] is the graphics line and lines[10]
// the caller's name.
const DoorSys kSynchronetGap = doorSys([](DoorSys& f) {
  f.lineCount = 31;
  f.lineEnd = "\n";
  f.lines[20] = "7E";
});
const DoorSys kWwiv = doorSys([](DoorSys& f) {
  f.lines[1] = "COM1";
  f.lineEnd = "\n";
  f.lines[10] = "wwiv user";
});
const Door32Sys kEnigma = Door32Sys{};
const Door32Sys kMystic = door32Sys([](Door32Sys& f) {
  f.lines[2] = "0";
  f.lineEnd = "\n";
});
// A name of its own lets the directory rows tell the files apart: "Magicka" is greeted if this
// file was read, "JOHN" if the default DOOR.SYS was.
const Door32Sys kMagicka = door32Sys([](Door32Sys& f) { f.lines[6] = "Magicka Caller"; });
// Its first name is not the one greeted in any row.
const std::string kDorinfo1Def =
    "MAGICKA BBS\r\nSYSOP\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nDORINFO\r\nCALLER\r\n"
    "Somewhere\r\n1\r\n10\r\n60\r\n";
// Connection type, handle and emulation are all 0. The row that uses it still expects the greeting
// on the pipe, without ANSI.
const Door32Sys kIcyBoard = door32Sys([](Door32Sys& f) {
  f.lines[1] = "0";
  f.lines[2] = "0";
  f.lines[10] = "0";
});
// A 128-byte record and 16 more bytes: the newer layout's length without its
// marks, so read in the 1988 layout.
const std::string kRecord1988Of144 = callerRecordBytes(remoteAnsiCaller()) + std::string(16, ' ');
// Lines before line 31 that run past the first KiB, the name's line after
// them or between it and the graphics line.
const std::string kLongLine = "/bbs/" + std::string(1500, 'x') + "/";
const DoorSys kLongBeforeTheName = doorSys([](DoorSys& f) { f.lines[5] = kLongLine; });
const DoorSys kLongBeforeTheGraphics = doorSys([](DoorSys& f) {
  f.lines[11] = kLongLine;
  f.lines[20] = "NG";
});

// The text of the first sample whose name begins so.
std::string sampleText(const std::vector<HostSample>& samples, const std::string& name) {
  // With a start position of 0, rfind can match only at the beginning of the string, which makes
  // this a prefix test that does not scan the rest of the name.
  const auto found = std::find_if(samples.begin(), samples.end(), [&name](const HostSample& s) {
    return s.name.rfind(name, 0) == 0;
  });
  // When no sample matches, the text is empty, so a renamed sample shows up as an empty drop file
  // in the row and not as a build error.
  return found != samples.end() ? found->file.text() : std::string{};
}
// Greeting "Door32" instead of "wwiv" shows that this file was read although the door.sys beside
// it is two seconds newer.
const Door32Sys kWwivDoor32 = door32Sys([](Door32Sys& f) { f.lines[6] = "Door32 User"; });

// The directory rows fix how the door chooses. Files written close together count as one call and
// are chosen by kind: DOOR32.SYS wins on a tie, 6 ms behind DOOR.SYS and 2 s behind it, and
// DORINFO1.DEF wins though CALLINFO.BBS is 6 s newer. Files further apart are chosen by age: a
// DOOR.SYS that is 100 s or an hour newer beats DOOR32.SYS. A change to the time window has to
// keep both groups passing.
INSTANTIATE_TEST_SUITE_P(
    Hosts, DropFileHostTest,
    ::testing::Values(
        HostCase{"DoorSys52CrLfOnTerminal",
                 Caller::Terminal,
                 {{"DOOR.SYS", DoorSys{}.text(), 100s}},
                 "node 1/DOOR.SYS",
                 "JOHN",
                 true},
        HostCase{"DoorSys31Lf7EOnPipes",
                 Caller::Pipes,
                 {{"DOOR.SYS", kSynchronetGap.text(), 100s}},
                 "node 1/DOOR.SYS",
                 "JOHN",
                 false},
        HostCase{"DoorSysWithoutColonLowerCaseInDirectory",
                 Caller::Terminal,
                 {{"door.sys", kWwiv.text(), 100s}},
                 "node 1",
                 "wwiv",
                 true},
        HostCase{"Door32Sys2AndMinus1OnTerminal",
                 Caller::Terminal,
                 {{"door32.sys", kEnigma.text(), 100s}},
                 "node 1/door32.sys",
                 "John",
                 true},
        HostCase{"Door32Sys2And0LfOnTerminal",
                 Caller::Terminal,
                 {{"door32.sys", kMystic.text(), 100s}},
                 "node 1/door32.sys",
                 "John",
                 true},
        HostCase{"Door32Sys0And0OnPipes",
                 Caller::Pipes,
                 {{"door32.sys", kIcyBoard.text(), 100s}},
                 "node 1/door32.sys",
                 "John",
                 false},
        HostCase{
            "NameWithControlBytesAndFFOnPipes",
            Caller::Pipes,
            {{"DOOR.SYS",
              doorSys([](DoorSys& f) { f.lines[10] = "J\x1B[2J\xFF\x01n Smith"; }).text(), 100s}},
            "node 1/DOOR.SYS",
            "J\x1B[2J\xFF\x01n",
            true},
        HostCase{"Pcboard1988Of144BytesOnPipes",
                 Caller::Pipes,
                 {{"PCBOARD.SYS", kRecord1988Of144, 100s}},
                 "node 1/PCBOARD.SYS",
                 "JOHN",
                 true},
        HostCase{"DoorSysNameAfterTheFirstKibOnPipes",
                 Caller::Pipes,
                 {{"DOOR.SYS", kLongBeforeTheName.text(), 100s}},
                 "node 1/DOOR.SYS",
                 "JOHN",
                 true},
        HostCase{"DoorSysGraphicsAfterTheFirstKibOnTerminal",
                 Caller::Terminal,
                 {{"DOOR.SYS", kLongBeforeTheGraphics.text(), 100s}},
                 "node 1/DOOR.SYS",
                 "JOHN",
                 false},
        HostCase{"DirectoryOfTwoTheLatestRead",
                 Caller::Pipes,
                 {{"DOOR.SYS", DoorSys{}.text(), 200s}, {"DOOR32.SYS", kEnigma.text(), 100s}},
                 "node 1",
                 "JOHN",
                 true},
        // Magicka writes door32.sys, then dorinfo1.def, then door.sys:
        // the files of one call, of which DOOR32.SYS is read.
        HostCase{"MagickasThreeMillisecondsApartDoor32SysRead",
                 Caller::Pipes,
                 {{"door32.sys", kMagicka.text(), 1'700'000'000'000ms},
                  {"dorinfo1.def", kDorinfo1Def, 1'700'000'000'003ms},
                  {"door.sys", DoorSys{}.text(), 1'700'000'000'006ms}},
                 "node 1",
                 "Magicka",
                 true},
        HostCase{"StaleDoor32SysOfAnHourAgoBesideAFreshDoorSys",
                 Caller::Pipes,
                 {{"DOOR32.SYS", kMagicka.text(), 1'700'000'000s},
                  {"DOOR.SYS", DoorSys{}.text(), 1'700'003'600s}},
                 "node 1",
                 "JOHN",
                 true},
        // icy_board writes "Local" for every caller: with a drop file no
        // mark makes a local login (the console's greeting went to the
        // caller before, no form feed, no colour).
        HostCase{"IcyBoardsPcboardSysWithLocalOnPipes",
                 Caller::Pipes,
                 {{"PCBOARD.SYS", newerRecord(148, ' ', "Local", "57600", 'Y', {{128, 1}}).bytes(),
                   100s}},
                 "node 1/PCBOARD.SYS",
                 "JOHN",
                 true},
        HostCase{"WwivsSixWrittenTogetherDoor32SysRead",
                 Caller::Terminal,
                 {{"chain.txt", sampleText(chainTxtSamples(), "Wwiv"), 100s},
                  {"dorinfo1.def", sampleText(dorinfoDefSamples(), "Wwiv"), 101s},
                  {"pcboard.sys", NewerRecord{}.bytes(), 102s},
                  {"callinfo.bbs", sampleText(callinfoBbsSamples(), "Wwiv"), 103s},
                  {"door.sys", kWwiv.text(), 104s},
                  {"door32.sys", kWwivDoor32.text(), 102s}},
                 "node 1",
                 "Door32",
                 true},
        HostCase{"TheClassicFourDorinfoRead",
                 Caller::Pipes,
                 {{"CHAIN.TXT", chainTxtSamples().front().file.text(), 105s},
                  {"CALLINFO.BBS", callinfoBbsSamples().front().file.text(), 106s},
                  {"SFDOORS.DAT", sfdoorsDatSamples().front().file.text(), 104s},
                  {"DORINFO1.DEF", sampleText(dorinfoDefSamples(), "MysticRemote"), 100s}},
                 "node 1",
                 "Zeus",
                 true},
        HostCase{"DirectoryOfTwoOnATieDoor32Sys",
                 Caller::Pipes,
                 {{"DOOR.SYS", DoorSys{}.text(), 100s}, {"DOOR32.SYS", kEnigma.text(), 100s}},
                 "node 1/",
                 "John",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// The classic doors' files, each host's, by name ---------------------------------

class HostsFileTest : public HostDirectoryTest {
 protected:
  // A host's file of the caller, written into a node directory as the host
  // names it: the greeting once, as the file says, and no byte of the
  // password.
  void expectGreetedOnceWithoutThePassword(Caller caller, const std::string& fileName,
                                           const std::string& bytes, const std::string& firstName,
                                           bool ansi) {
    std::filesystem::create_directories("node 1");
    writeFile("node 1/" + fileName, bytes);

    // The file is named in full, so neither modification times nor a choice within the directory
    // play a part here.
    const DropFileRun run = runWithDropFile(caller, "node 1/" + fileName);

    // The checks are expectations and not assertions, so one failing run reports its status,
    // output, errors and log together.
    EXPECT_TRUE(endedWith(run, exit_status::kNormal)) << ::testing::PrintToString(run);
    EXPECT_EQ(harness::escapeBytes(run.callerBytes),
              harness::escapeBytes(greetingBytes(firstName, "LEGEND OF LORD", ansi)));
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
    // These samples are searched for a different password constant than the DOOR.SYS rows above.
    EXPECT_FALSE(holdsPieceOf(run.callerBytes + run.errors, kHostFilePassword));
  }
};

class ClassicDropFileHostTest
    : public HostsFileTest,
      public ::testing::WithParamInterface<std::tuple<HostSample, Caller>> {};

// The sample supplies both the file and the expected greeting, so a new entry in everyHostSample
// is tested without any change here.
TEST_P(ClassicDropFileHostTest, CallerGetsTheGreetingOnceAndNoByteOfThePassword) {
  const auto& [sample, caller] = GetParam();
  expectGreetedOnceWithoutThePassword(caller, sample.fileName, sample.file.text(), sample.firstName,
                                      sample.ansi);
}

// Combine pairs every sample with both callers, so each file is tried on a terminal and on pipes.
INSTANTIATE_TEST_SUITE_P(Hosts, ClassicDropFileHostTest,
                         ::testing::Combine(::testing::ValuesIn(everyHostSample()),
                                            ::testing::Values(Caller::Terminal, Caller::Pipes)),
                         [](const auto& info) {
                           // The suffix keeps the two runs of one sample apart, as GoogleTest
                           // requires unique names.
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) == Caller::Terminal ? "OnTerminal"
                                                                               : "OnPipes");
                         });

// EXITINFO.BBS, each host's, by name ------------------------------------------

using ExitinfoHostCase = std::tuple<ExitinfoSample, Caller>;

class ExitinfoHostTest : public HostsFileTest,
                         public ::testing::WithParamInterface<ExitinfoHostCase> {};

// Takes the same path as the text files, except that the content is a binary record and so comes
// from bytes() instead of text().
TEST_P(ExitinfoHostTest, CallerGetsTheGreetingOnceAndNoByteOfThePassword) {
  const auto& [sample, caller] = GetParam();
  expectGreetedOnceWithoutThePassword(caller, sample.fileName, sample.record.bytes(),
                                      sample.firstName, sample.ansi);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExitinfoHostTest,
                         ::testing::Combine(::testing::ValuesIn(exitinfoSamples()),
                                            ::testing::Values(Caller::Terminal, Caller::Pipes)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) == Caller::Terminal ? "OnTerminal"
                                                                               : "OnPipes");
                         });

// Bad input ---------------------------------------------------------------------

struct BadCase {
  const char* name;
  Caller caller;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  // Serves the rows about directories: "node 9/DOOR.SYS" makes a directory that bears a drop
  // file's name.
  std::string directory;  // made, with its parents, empty unless `files` puts some there
  std::string path;
  // The error number expected in VOSKELT.ERR, not the exit status, which is kErrorLogged for every
  // row.
  int error;
  // Searched for directly after "voskelt: " as part of the output, so a row may give just the
  // beginning of the message.
  std::string named;  // what the sysop's line names
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadDropFileTest : public HostDirectoryTest, public ::testing::WithParamInterface<BadCase> {};

// Each failure has to show in three places: the exit status, one line on standard error that names
// the file, and the entry in VOSKELT.ERR.
TEST_P(BadDropFileTest, FailsClearlyNamingTheFileWithOneLogLine) {
  const BadCase& c = GetParam();
  if (!c.directory.empty()) std::filesystem::create_directories(c.directory);
  for (const auto& [name, bytes] : c.files) writeFile(name, bytes);

  const DropFileRun run = runWithDropFile(c.caller, c.path);

  EXPECT_TRUE(endedWith(run, exit_status::kErrorLogged)) << ::testing::PrintToString(run);
  // Half of the 20 seconds that runWithDropFile allows, so a door that reports the error only
  // after a long wait fails as well.
  EXPECT_LT(run.took, 10s);
  EXPECT_NE(run.errors.find("voskelt: " + c.named), std::string::npos) << run.errors;
  // Counting line feeds makes sure the sysop's line is the only one, with no second message before
  // or after it.
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  expectLogLines(readFile("VOSKELT.ERR"), c.error, 10040);
  EXPECT_FALSE(holdsPieceOf(run.callerBytes + run.errors, kDoorSysPassword));
}

std::string randomBytes(std::size_t count) {
  // The fixed seed gives the same bytes on each run with the same standard library. The
  // generator's sequence is set by the standard, but the distribution's mapping is not, so another
  // library may produce other bytes.
  std::mt19937 random(23);
  // The distribution is not defined for character types, so it draws ints that are converted to
  // char one by one.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(byte(random)));
  return bytes;
}

// The rows use three error numbers: 5 for a file that was read but does not have a valid layout,
// 53 when no drop file is found, and 68 when standard output is not a caller's line. The sizes in
// the messages follow from the contents: "2", "-1" and "38400" with their CR LF take 3 + 4 + 7 =
// 14 bytes, and the three lines of doorfile.sr take 10 + 3 + 2 = 15.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadDropFileTest,
    ::testing::Values(
        BadCase{"Door32SysOfThreeLines",
                Caller::Pipes,
                {{"DOOR32.SYS", "2\r\n-1\r\n38400\r\n"}},
                "",
                "DOOR32.SYS",
                5,
                "DOOR32.SYS: not a drop file: 14 bytes in 3 lines"},
        BadCase{"DoorSysOfFourteenLines",
                Caller::Pipes,
                {{"DOOR.SYS", doorSys([](DoorSys& f) { f.lineCount = 14; }).text()}},
                "",
                "DOOR.SYS",
                5,
                "DOOR.SYS: not a drop file"},
        BadCase{"DorinfoDefHoldingADoorSys",
                Caller::Pipes,
                {{"DORINFO1.DEF", DoorSys{}.text()}},
                "",
                "DORINFO1.DEF",
                5,
                "DORINFO1.DEF: not the layout its name gives, DORINFOx.DEF"},
        BadCase{"ExitinfoBbsCutShort",
                Caller::Pipes,
                {{"exitinfo.bbs", exitinfoSamples().front().record.bytes().substr(0, 451)}},
                "",
                "exitinfo.bbs",
                5,
                "exitinfo.bbs: not the layout its name gives, EXITINFO.BBS: 451 bytes: an "
                "EXITINFO.BBS is a binary record"},
        BadCase{"DoorfileSrCutShort",
                Caller::Pipes,
                {{"doorfile.sr", "Dark Star\n1 \n1\n"}},
                "",
                "doorfile.sr",
                5,
                "doorfile.sr: not the layout its name gives, DOORFILE.SR: 15 bytes in 3 lines: a "
                "DOORFILE.SR has 8 or 9 lines"},
        BadCase{"XtrnDatHoldingATribbsSys",
                Caller::Pipes,
                {{"XTRN.DAT", tribbsSysSamples().front().file.text()}},
                "",
                "XTRN.DAT",
                5,
                "XTRN.DAT: not the layout its name gives, XTRN.DAT"},
        BadCase{"RandomBytes",
                Caller::Pipes,
                {{"door32.sys", randomBytes(300)}},
                "",
                "door32.sys",
                5,
                "door32.sys: not a drop file: 300 bytes"},
        BadCase{"DirectoryWithoutDropFile",
                Caller::Pipes,
                {},
                "node 9",
                "node 9",
                53,
                "node 9: the directory holds no " + dropFileNamesText() +
                    " (names in any case) among its 0 entries"},
        // A subdirectory is no drop file, whatever its name.
        BadCase{"DirectoryWhoseDoorSysIsADirectory",
                Caller::Pipes,
                {},
                "node 9/DOOR.SYS",
                "node 9",
                53,
                "node 9: the directory holds no " + dropFileNamesText() +
                    " (names in any case) among its 1 entries"},
        BadCase{"Missing",
                Caller::Pipes,
                {},
                "",
                "node 9/DOOR.SYS",
                53,
                "node 9/DOOR.SYS: cannot read the caller record: No such file or directory"},
        BadCase{"StandardOutputIsDevNull",
                Caller::DevNull,
                {{"DOOR.SYS", DoorSys{}.text()}},
                "",
                "DOOR.SYS",
                68,
                "DOOR.SYS: no caller's line was handed over with the drop file: standard output "
                "is /dev/null, a character device"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sysop's line on the caller's terminal ---------------------------------------

class TerminalHostTest : public HostDirectoryTest,
                         public ::testing::WithParamInterface<const char*> {};

// A terminal host gives the door the caller's terminal as its standard error
// too: whether the drop file is missing or its directory holds none, the
// caller's screen shows the notices alone, still cooked (each LF given its
// CR there), and never the sysop's line.
TEST_P(TerminalHostTest, CallerSeesTheNoticesAloneWithoutTheSysopsLine) {
  // The directory exists but stays empty, so one parameter names a missing file inside it and the
  // other a directory without any drop file.
  std::filesystem::create_directory("node 9");

  const DropFileRun run = runWithDropFile(Caller::Terminal, GetParam());

  EXPECT_TRUE(endedWith(run, exit_status::kErrorLogged)) << ::testing::PrintToString(run);
  // Standard error ends up in these same bytes, so the exact match is also what proves that the
  // sysop's line did not reach the screen.
  EXPECT_EQ(harness::escapeBytes(run.callerBytes),
            harness::escapeBytes(failureNotices(error::kFileNotFound)));
  // The error kept from the caller must still be on record for the sysop.
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
}

INSTANTIATE_TEST_SUITE_P(DropFiles, TerminalHostTest,
                         ::testing::Values("node 9/DOOR.SYS", "node 9"), [](const auto& info) {
                           // The names come from the position because the paths contain spaces and
                           // slashes, which test names cannot. Every index after 0 gets the same
                           // name, so a third path needs a name of its own here.
                           return std::string(info.index == 0 ? "Missing" : "DirectoryWithoutOne");
                         });

}  // namespace
}  // namespace voskelt::test
