// The sysop's line on standard error for each cause of failure, in-process
// on the simulated platform.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

// Plants one fault at a time in the simulated platform, runs the door and compares everything it
// told the sysop with the lines written down for that fault. Each row of the table carries its own
// fault and expected lines, and one parameterized test takes a row through plant, run and
// comparison. Rows that expect no lines hold the door to silence on a good run. A separate test at
// the end follows the port name given to the diagnostics service, which the lines about the serial
// line depend on.
struct Cause {
  const char* name;
  // Changes the simulated platform before the door starts. It is empty where the command line
  // itself is the fault, or where nothing is wrong.
  std::function<void(sim::SimulatedPlatform&)> plant;
  // The complete output in order, not a selection: an empty list means the run must say nothing.
  std::vector<std::string> lines;
  // Rows that stop at their lines get this command line. A row that gives its own replaces it,
  // even with an empty string, which is how the run without any configuration name is made.
  std::string commandText = "DOOR.CFG/CHESS";
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// message instead of the raw bytes of the struct.
void PrintTo(const Cause& cause, std::ostream* os) { *os << cause.name; }

std::string firstLinesOfHostConfig(int count) {
  const std::string text = hostConfigText();
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

// Has to stay above the table: both are built at start-up in order of definition, and the table's
// rows read this prefix.
const std::string kLine = "voskelt: /dev/ttyUSB0 (COM1): ";

// Names become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
const std::vector<Cause> kCauses = {
    {"MissingDoorConfig",
     [](sim::SimulatedPlatform& s) { s.files.remove("DOOR.CFG"); },
     {"voskelt: DOOR.CFG: cannot open the door configuration: No such file or directory (error "
      "53 in line 10040)"}},
    {"EmptyCommandLine",
     [](sim::SimulatedPlatform&) {},
     {"voskelt: the command line names no door configuration: the host starts the door in its "
      "directory as \"voskelt CONFIG/DOOR-NAME\", or with its drop file as \"voskelt "
      "--drop-file PATH DOOR-NAME\"; voskelt --help tells more (error 64 in line 10040)"},
     ""},
    {"DoorConfigIsADirectory",
     [](sim::SimulatedPlatform& s) {
       // The file gives up its name first, so that the same path then leads to a directory and the
       // run reports error 75, not the 53 of a missing file.
       s.files.remove("DOOR.CFG");
       s.files.makeDirectory("DOOR.CFG");
     },
     {"voskelt: DOOR.CFG: cannot open the door configuration: Is a directory (error 75 in line "
      "10040)"}},
    {"DoorConfigRefused",
     [](sim::SimulatedPlatform& s) { s.files.at("DOOR.CFG").accessible = false; },
     {"voskelt: DOOR.CFG: cannot open the door configuration: Permission denied (error 70 in "
      "line 10040)"}},
    {"DoorConfigOfTwoItems",
     [](sim::SimulatedPlatform& s) { s.files.write("DOOR.CFG", "COM1\r\nPCBOARD.SYS\r\n"); },
     {"voskelt: DOOR.CFG: cannot read item 3 of the door configuration: the file ends before it "
      "(error 62 in line 10040)"}},
    {"DoorConfigItemTooLong",
     [](sim::SimulatedPlatform& s) { s.files.write("DOOR.CFG", std::string(5000, 'x')); },
     {"voskelt: DOOR.CFG: cannot read item 1 of the door configuration: longer than 4096 bytes "
      "(error 23 in line 10040)"}},
    {"DoorConfigReadFails",
     [](sim::SimulatedPlatform& s) { s.files.at("DOOR.CFG").readFailsAt = 6; },
     {"voskelt: DOOR.CFG: cannot read item 2 of the door configuration: Input/output error "
      "(error 75 in line 10040)"}},
    {"RecordPathTooShort",
     [](sim::SimulatedPlatform& s) { s.files.write("DOOR.CFG", "COM1\r\nAB\r\nX\r\n"); },
     {"voskelt: DOOR.CFG: the caller record path \"AB\" is shorter than 3 characters (error 5 in "
      "line 10040)"}},
    {"MissingCallerRecord",
     [](sim::SimulatedPlatform& s) { s.files.remove("PCBOARD.SYS"); },
     {"voskelt: PCBOARD.SYS: cannot read the caller record: No such file or directory (error 53 "
      "in line 10040)"}},
    {"CallerRecordRefused",
     [](sim::SimulatedPlatform& s) { s.files.at("PCBOARD.SYS").accessible = false; },
     {"voskelt: PCBOARD.SYS: cannot read the caller record: Permission denied (error 70 in line "
      "10040)"}},
    {"DosPathToTheCallerRecord",
     [](sim::SimulatedPlatform& s) {
       // Each doubled backslash is a single one in the file. The expected line repeats the path as
       // configured, with no translation to a Linux path.
       s.files.write("DOOR.CFG", "COM1\r\nC:\\PCB\\PCBOARD.SYS\r\nX\r\n");
     },
     {"voskelt: C:\\PCB\\PCBOARD.SYS: cannot read the caller record: No such file or directory "
      "(error 53 in line 10040)"}},
    {"MissingHostConfig",
     [](sim::SimulatedPlatform& s) { s.files.remove("PCBOARD.DAT"); },
     {"voskelt: PCBOARD.DAT: cannot open the host configuration: No such file or directory "
      "(error 53 in line 10040)"}},
    {"HostConfigOfThirtyLines",
     [](sim::SimulatedPlatform& s) { s.files.write("PCBOARD.DAT", firstLinesOfHostConfig(30)); },
     {"voskelt: PCBOARD.DAT: cannot read line 31 of the host configuration: the file ends "
      "before it (error 62 in line 10040)"}},
    {"HostConfigWithoutTheOpeningRate",
     [](sim::SimulatedPlatform& s) { s.files.write("PCBOARD.DAT", firstLinesOfHostConfig(44)); },
     {"voskelt: PCBOARD.DAT: cannot read line 45 of the host configuration: the file ends "
      "before it (error 62 in line 10040)"}},
    {"HostConfigOutOfStep",
     [](sim::SimulatedPlatform& s) { s.files.write("PCBOARD.DAT", hostConfigText("com1")); },
     {"voskelt: PCBOARD.DAT: line 44 begins \"com1\", not COM1, COM2 or NONE: the file is not "
      "laid out as the door expects (error 255 in line 10040)"}},
    {"LineCannotBeOpened",
     [](sim::SimulatedPlatform& s) {
       // The number and the words are planted apart, and the expected line joins them: the reason
       // first, then error 68.
       s.serial.openResult = error::kDeviceUnavailable;
       s.serial.reason = "No such device or address";
     },
     {kLine + "cannot open the caller's line: No such device or address (error 68 in line "
              "10040)"}},
    {"TenthFailedWrite",
     [](sim::SimulatedPlatform& s) {
       // The tenth failure ends the run at once under 10170, and no count of writes let pass
       // follows it.
       s.serial.writeResults = std::deque<ErrorNumber>(10, error::kDeviceIo);
     },
     {kLine + "cannot write to the caller's line (the tenth failed write of the run): "
              "Input/output error (error 57 in line 10170)"}},
    {"NineFailedWritesLetPass",
     [](sim::SimulatedPlatform& s) {
       // One short of the limit: the run goes on, and a single line under 10200 gives the total
       // instead of nine separate lines.
       s.serial.writeResults = std::deque<ErrorNumber>(9, error::kDeviceIo);
     },
     {kLine + "9 failed writes to the caller's line were let pass; the last: Input/output error "
              "(error 57 in line 10200)"}},
    {"ThreeFailedWritesLetPass",
     [](sim::SimulatedPlatform& s) {
       s.serial.writeResults = std::deque<ErrorNumber>(3, error::kDeviceIo);
     },
     {kLine + "3 failed writes to the caller's line were let pass; the last: Input/output error "
              "(error 57 in line 10200)"}},
    {"OneFailedWriteLetPass",
     [](sim::SimulatedPlatform& s) { s.serial.writeResults = {error::kDeviceIo}; },
     {kLine + "1 failed write to the caller's line was let pass; the last: Input/output error "
              "(error 57 in line 10200)"}},
    {"LineDoesNotDrain",
     [](sim::SimulatedPlatform& s) {
       s.serial.closeResult = error::kDeviceIo;
       s.serial.reason = "the line sent none of its last bytes for about two seconds";
     },
     {kLine +
      "cannot close the caller's line: the line sent none of its last bytes for about two seconds "
      "(error 57 in line 10420)"}},
    {"LogCannotBeWritten",
     [](sim::SimulatedPlatform& s) {
       // Two faults are needed, because a run without an error has nothing to log. The missing
       // configuration is told first, then the log that could not take it.
       s.files.remove("PCBOARD.DAT");
       s.files.spaceLeft = 0;
     },
     {"voskelt: PCBOARD.DAT: cannot open the host configuration: No such file or directory "
      "(error 53 in line 10040)",
      "voskelt: VOSKELT.ERR: cannot append to the error log: No space left on device (error 61 "
      "in line 10420)"}},
    {"RefusedPortName",
     [](sim::SimulatedPlatform& s) { s.files.write("DOOR.CFG", "COM3\r\nPCBOARD.SYS\r\nX\r\n"); },
     {"voskelt: DOOR.CFG: the port name \"COM3\" does not begin with COM1, com1, COM2 or com2; "
      "the run ends without a log line (exit status 2)"}},
    {"ControlBytesInAName",
     [](sim::SimulatedPlatform&) {},
     {"voskelt: DO?OR.CFG: cannot open the door configuration: No such file or directory (error "
      "53 in line 10040)"},
     "DO\x1bOR.CFG/CHESS"},
    {"FullPathOnTheCommandLine",
     [](sim::SimulatedPlatform&) {},
     {"voskelt: bbs: cannot open the door configuration: No such file or directory (the path "
      "cannot hold a \"/\": the text after the first \"/\" is the door name, and the host starts "
      "the door in its directory) (error 53 in line 10040)"},
     "/bbs/doors/wait/DOOR.CFG/CHESS"},
    {"TypicalRun", [](sim::SimulatedPlatform&) {}, {}},
    {"LocalLogin",
     [](sim::SimulatedPlatform& s) { s.files.write("PCBOARD.SYS", localCallerRecord()); },
     {}},
};

class SysopDiagnosticTest : public DoorTest, public ::testing::WithParamInterface<Cause> {};

TEST_P(SysopDiagnosticTest, OneLineNamesTheFileTheStepAndTheReason) {
  const Cause& cause = GetParam();
  cause.plant(sim);
  runDoor(cause.commandText);
  // Compares the whole list, so a surplus, missing or reordered line fails as surely as a wrong
  // word.
  EXPECT_EQ(sim.diagnostics.lines, cause.lines);
  // Nothing of the caller's record but the first name, which no line needs.
  for (const std::string& line : sim.diagnostics.lines) {
    // Still guards the record if a row's own expected text were changed to include one of these
    // fields, which the comparison above would accept.
    for (const char* field : {"JOHN", "SECRETWORD", "SMITH"}) {
      EXPECT_EQ(line.find(field), std::string::npos) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, SysopDiagnosticTest, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return std::string(info.param.name); });

// The service learns the port as the line will be opened, as soon as the
// door configuration has been read, before the caller record is.
TEST_F(DoorTest, DiagnosticsLearnTheCallerPortFromTheConfiguration) {
  struct Case {
    std::string config;
    std::vector<std::string> told;
  };
  // A colon and trailing blanks are dropped, but the case is kept: "COM1:   " is told as COM1 and
  // "com2  " as com2. A port the door refuses is told too, while a configuration that ends after
  // its first item tells nothing.
  const std::vector<Case> cases = {
      {"COM1\r\nPCBOARD.SYS\r\nX\r\n", {"COM1"}},
      {"COM1:   \r\nPCBOARD.SYS\r\nX\r\n", {"COM1"}},
      {"com2  \r\nPCBOARD.SYS\r\nX\r\n", {"com2"}},
      {"COM3\r\nPCBOARD.SYS\r\nX\r\n", {"COM3"}},
      {"COM1\r\n", {}},
  };
  for (const Case& c : cases) {
    // All the cases share one simulated platform, so names from the case before would otherwise be
    // counted again.
    sim.diagnostics.callerPorts.clear();
    writeFile("DOOR.CFG", c.config);
    // Without the record the run cannot get past reading it, so a port that was told must have
    // been told earlier.
    removeFile("PCBOARD.SYS");
    runDoor();
    EXPECT_EQ(sim.diagnostics.callerPorts, c.told) << c.config;
  }
}

}  // namespace
}  // namespace voskelt::test
