// A door started with its drop file ("voskelt --drop-file PATH DOOR-NAME"):
// the file or the node directory's latest one, its facts, the line the host
// hands over, and a failure that names the file; and the four layouts named
// by a door configuration.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "setup/caller_file.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

class DropFileTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // Out of sync: a run that read it would fail.
    writeFile("PCBOARD.DAT", hostConfigText("XXXX"));
    removeFile("DOOR.CFG");
    removeFile("PCBOARD.SYS");
    sim.environment.entries = {"PCB=/DTE"};
  }

  // Every byte the run sent, showed, logged or told the sysop.
  [[nodiscard]] std::string everyOutput() const {
    std::string all = sim.serial.received() + sim.console.screen() + readFile("VOSKELT.ERR");
    for (const std::string& line : sim.diagnostics.lines) all += line;
    return all;
  }
};

struct HostFileCase {
  const char* name;
  std::string bytes;
  std::string firstName;
  bool ansi;
  const char* settings;
  std::optional<int> socketHandle;
};

void PrintTo(const HostFileCase& c, std::ostream* os) { *os << c.name; }

class DropFileReadingTest : public DropFileTest,
                            public ::testing::WithParamInterface<HostFileCase> {};

TEST_P(DropFileReadingTest, GreetsTheCallerOnTheHandedLineAsTheFileSays) {
  const HostFileCase& c = GetParam();
  writeFile("node1/DROP", c.bytes);

  EXPECT_EQ(runDoorWithDropFile("node1/DROP", "LEGEND OF THE RED DRAGON"), exit_status::kNormal);

  ASSERT_FALSE(sim.serial.events.empty());
  EXPECT_EQ(sim.serial.events.front().text, c.settings);
  EXPECT_EQ(sim.serial.received(), greetingBytes(c.firstName, "LEGEND OF THE RED DRAGON", c.ansi));
  // Asked again with the handle the file names: the caller's own socket
  // comes before the standard output taken at the start.
  std::vector<std::optional<int>> takeOvers = {std::nullopt};
  if (c.socketHandle) takeOvers.push_back(c.socketHandle);
  EXPECT_EQ(sim.handedLine.takeOvers, takeOvers);
  EXPECT_EQ(state().callerFacts.socketHandle, c.socketHandle);
  EXPECT_EQ(sim.diagnostics.callerPorts, std::vector<std::string>(takeOvers.size(), "COM1"));
  EXPECT_EQ(state().modemControlPort, 0x3FC);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  EXPECT_TRUE(sim.diagnostics.lines.empty());
  EXPECT_FALSE(holdsPieceOf(everyOutput(), kDoorSysPassword));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, DropFileReadingTest,
    ::testing::Values(HostFileCase{"DoorSys52CrLf", DoorSys{}.text(), "JOHN", true,
                                   "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"DoorSys31Lf7E", doorSys([](DoorSys& f) {
                                                      f.lineCount = 31;
                                                      f.lineEnd = "\n";
                                                      f.lines[20] = "7E";
                                                    }).text(),
                                   "JOHN", false, "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"DoorSysComWithoutColon57600", doorSys([](DoorSys& f) {
                                                                    f.lines[1] = "COM1";
                                                                    f.lines[2] = "57600";
                                                                    f.lines[10] = "mary smith";
                                                                  }).text(),
                                   "mary", true, "COM1:57600,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"DoorSysLocalMarkStillOnTheLine",
                                   doorSys([](DoorSys& f) { f.lines[1] = "COM0:"; }).text(), "JOHN",
                                   true, "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"Door32Sys2AndMinus1", Door32Sys{}.text(), "John", true,
                                   "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"Door32Sys2And0Ascii", door32Sys([](Door32Sys& f) {
                                                            f.lines[2] = "0";
                                                            f.lines[10] = "0";
                                                          }).text(),
                                   "John", false, "COM1:38400,N,8,1,CS,DS", 0},
                      HostFileCase{"Door32Sys0And0Lf", door32Sys([](Door32Sys& f) {
                                                         f.lines[1] = "0";
                                                         f.lines[2] = "0";
                                                         f.lineEnd = "\n";
                                                       }).text(),
                                   "John", true, "COM1:38400,N,8,1,CS,DS", 0},
                      HostFileCase{"NewerPcboardSys", NewerRecord{}.bytes(), "JOHN", true,
                                   "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      // Its own rate, expanded; neither PCBOARD.DAT nor /DTE.
                      HostFileCase{"Pcboard1988", callerRecordBytes(remoteAnsiCaller()), "JOHN",
                                   true, "COM1:14400,N,8,1,CS,DS", std::nullopt},
                      // A local mark is a door configuration's local login only:
                      // icy_board writes "Local" for every caller. (These two
                      // were local logins, on the console alone, before.)
                      HostFileCase{"NewerPcboardSysLocalAsIcyBoardWritesIt",
                                   newerRecord(148, ' ', "Local", "57600", 'Y', {{128, 1}}).bytes(),
                                   "JOHN", true, "COM1:57600,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"Pcboard1988LocalMarkAt38400", localCallerRecord(), "JOHN", true,
                                   "COM1:38400,N,8,1,CS,DS", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropFileTest, NameWithControlBytesIsSentAsAnyNameIs) {
  writeFile("DOOR.SYS",
            doorSys([](DoorSys& f) { f.lines[10] = "J\x1B[2J\xFF\x01n Smith"; }).text());
  EXPECT_EQ(runDoorWithDropFile("DOOR.SYS"), exit_status::kNormal);
  EXPECT_EQ(sim.serial.received(), greetingBytes("J\x1B[2J\xFF\x01n", "CHESS", true));
}

TEST_F(DropFileTest, DoorNameIsTheRestOfTheCommandLineWithoutTrailingBlanks) {
  writeFile("DOOR32.SYS", Door32Sys{}.text());
  EXPECT_EQ(runDoorWithDropFile("DOOR32.SYS", "TRADE WARS 2002  "), exit_status::kNormal);
  EXPECT_EQ(state().doorName, "TRADE WARS 2002");
}

// A directory ----------------------------------------------------------------

struct DirectoryCase {
  const char* name;
  std::vector<std::pair<std::string, milliseconds>> files;  // name, modified
  std::string chosen;
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class DropFileDirectoryTest : public DropFileTest,
                              public ::testing::WithParamInterface<DirectoryCase> {};

// Each file greets by its own name, so the greeting shows which was read.
std::string namedDropFile(const std::string& name) {
  switch (dropFileRank(name).value_or(-1)) {
    case 0:
      return door32Sys([&name](Door32Sys& f) { f.lines[6] = name; }).text();
    case 1:
      return doorSys([&name](DoorSys& f) { f.lines[10] = name; }).text();
    case 2:
      return callerRecordBytes({{6, "9600"}, {8, name}});
    default:
      return "not a drop file";
  }
}

TEST_P(DropFileDirectoryTest, ReadsTheFirstDropFileOfTheLatestCall) {
  const DirectoryCase& c = GetParam();
  sim.files.makeDirectory("/bbs/node 2");
  for (const auto& [name, modified] : c.files) {
    writeFile("/bbs/node 2/" + name, namedDropFile(name));
    sim.files.at("/bbs/node 2/" + name).modified = modified;
  }

  EXPECT_EQ(runDoorWithDropFile("/bbs/node 2"), exit_status::kNormal);

  EXPECT_EQ(state().recordPath, "/bbs/node 2/" + c.chosen);
  EXPECT_EQ(state().firstName, c.chosen);
}

// The files modified within 10 seconds before the newest drop file are one
// call's; among them DOOR32.SYS, then DOOR.SYS, then PCBOARD.SYS. (Before
// this rule the one modified last was read: "OneCallDoor32SysFirst" and
// "OneCallDoorSysBeforePcboardSys" read DOOR.SYS and PCBOARD.SYS then.)
INSTANTIATE_TEST_SUITE_P(
    Directories, DropFileDirectoryTest,
    ::testing::Values(
        DirectoryCase{"OneFile", {{"door32.sys", 5s}}, "door32.sys"},
        DirectoryCase{
            "OneCallDoor32SysFirst", {{"DOOR32.SYS", 5s}, {"DOOR.SYS", 9s}}, "DOOR32.SYS"},
        DirectoryCase{
            "OneCallDoorSysBeforePcboardSys", {{"PCBOARD.SYS", 9s}, {"DOOR.SYS", 5s}}, "DOOR.SYS"},
        // Magicka writes door32.sys, then dorinfo1.def, then door.sys.
        DirectoryCase{"MagickasOrder",
                      {{"door32.sys", 1000ms}, {"dorinfo1.def", 1002ms}, {"door.sys", 1004ms}},
                      "door32.sys"},
        DirectoryCase{"TenSecondsApartStillOneCall",
                      {{"DOOR32.SYS", 0ms}, {"DOOR.SYS", 10'000ms}},
                      "DOOR32.SYS"},
        DirectoryCase{"JustOverTenSecondsAnOlderCall",
                      {{"DOOR32.SYS", 0ms}, {"DOOR.SYS", 10'001ms}},
                      "DOOR.SYS"},
        DirectoryCase{"StaleDoor32SysBesideAFreshDoorSys",
                      {{"DOOR32.SYS", 0s}, {"DOOR.SYS", 3600s}},
                      "DOOR.SYS"},
        DirectoryCase{"StaleDoor32SysBesideAFreshCall",
                      {{"DOOR32.SYS", 0s}, {"PCBOARD.SYS", 3600s}, {"DOOR.SYS", 3595s}},
                      "DOOR.SYS"},
        DirectoryCase{"FreshPcboardSysBesideAStaleCall",
                      {{"DOOR32.SYS", 50s}, {"DOOR.SYS", 51s}, {"PCBOARD.SYS", 100s}},
                      "PCBOARD.SYS"},
        DirectoryCase{"TieGoesToDoor32Sys",
                      {{"PCBOARD.SYS", 7s}, {"door.sys", 7s}, {"Door32.Sys", 7s}},
                      "Door32.Sys"},
        DirectoryCase{"TieGoesToDoorSysBeforePcboardSys",
                      {{"pcboard.sys", 7s}, {"DOOR.SYS", 7s}},
                      "DOOR.SYS"},
        DirectoryCase{"OfOneNameTheLaterWritten", {{"DOOR.SYS", 5s}, {"door.sys", 7s}}, "door.sys"},
        DirectoryCase{"OfOneNameAtOneTimeTheLowerByteOrder",
                      {{"door.sys", 7s}, {"DOOR.SYS", 7s}},
                      "DOOR.SYS"},
        // Only drop files count for the newest.
        DirectoryCase{"OtherFilesIgnored", {{"notes.txt", 99s}, {"door.sys", 3s}}, "door.sys"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropFileTest, DirectoryWithATrailingSlash) {
  sim.files.makeDirectory("node3/");
  writeFile("node3/DOOR32.SYS", Door32Sys{}.text());
  EXPECT_EQ(runDoorWithDropFile("node3/"), exit_status::kNormal);
  EXPECT_EQ(state().recordPath, "node3/DOOR32.SYS");
}

// Failures -------------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::function<void(sim::SimulatedPlatform&)> arrange;
  std::string path;
  int error;
  std::string sysopLine;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DropFileFailureTest : public DropFileTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DropFileFailureTest, EndsWithOneLogLineAndASysopLineNamingTheFile) {
  const FailureCase& c = GetParam();
  c.arrange(sim);

  EXPECT_EQ(runDoorWithDropFile(c.path), exit_status::kErrorLogged);

  expectLogLines(readFile("VOSKELT.ERR"), c.error, label::kPrepareRun);
  ASSERT_EQ(sim.diagnostics.lines.size(), 1U);
  EXPECT_EQ(sim.diagnostics.lines.front(), c.sysopLine);
  EXPECT_EQ(sim.serial.received(), "");
}

void put(sim::SimulatedPlatform& s, const std::string& path, std::string bytes) {
  s.files.write(path, std::move(bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DropFileFailureTest,
    ::testing::Values(
        FailureCase{"Missing", [](sim::SimulatedPlatform& /*s*/) {}, "node1/DOOR.SYS", 53,
                    "voskelt: node1/DOOR.SYS: cannot read the caller record: No such file or "
                    "directory (error 53 in line 10040)"},
        FailureCase{"NoPathGiven", [](sim::SimulatedPlatform& /*s*/) {}, "", 64,
                    "voskelt: the command line names no drop file: the host starts the door as "
                    "\"voskelt --drop-file PATH DOOR-NAME\"; voskelt --help tells more (error 64 "
                    "in line 10040)"},
        FailureCase{"DirectoryWithoutDropFile",
                    [](sim::SimulatedPlatform& s) {
                      s.files.makeDirectory("node1");
                      put(s, "node1/DORINFO1.DEF", "x");
                    },
                    "node1", 53,
                    "voskelt: node1: the directory holds no DOOR32.SYS, DOOR.SYS or PCBOARD.SYS "
                    "(names in any case) among its 1 entries (error 53 in line 10040)"},
        FailureCase{"Door32SysOfThreeLines",
                    [](sim::SimulatedPlatform& s) { put(s, "door32.sys", "2\r\n-1\r\n38400\r\n"); },
                    "door32.sys", 5,
                    "voskelt: door32.sys: not a drop file: 14 bytes in 3 lines: a DOOR32.SYS has "
                    "11 lines or more, a DOOR.SYS 31, each with its own first line, and a "
                    "PCBOARD.SYS is 128, 144 or 148 bytes long (error 5 in line 10040)"},
        FailureCase{"DoorSysOfFourteenLines",
                    [](sim::SimulatedPlatform& s) {
                      put(s, "DOOR.SYS", doorSys([](DoorSys& f) { f.lineCount = 14; }).text());
                    },
                    "DOOR.SYS", 5,
                    "voskelt: DOOR.SYS: not a drop file: 120 bytes in 14 lines: a DOOR32.SYS has "
                    "11 lines or more, a DOOR.SYS 31, each with its own first line, and a "
                    "PCBOARD.SYS is 128, 144 or 148 bytes long (error 5 in line 10040)"},
        FailureCase{"StandardOutputNoLine",
                    [](sim::SimulatedPlatform& s) {
                      put(s, "DOOR32.SYS", Door32Sys{}.text());
                      s.handedLine.standardOutputUsable = false;
                    },
                    "DOOR32.SYS", 68,
                    "voskelt: DOOR32.SYS: no caller's line was handed over with the drop file: "
                    "standard output is /dev/null, a character device (error 68 in line 10040)"},
        FailureCase{"LineOpenFails",
                    [](sim::SimulatedPlatform& s) {
                      put(s, "DOOR.SYS", DoorSys{}.text());
                      s.serial.openResult = error::kDeviceUnavailable;
                    },
                    "DOOR.SYS", 68,
                    "voskelt: /dev/ttyUSB0 (COM1): cannot open the caller's line: Input/output "
                    "error; the door's drop file: DOOR.SYS (error 68 in line 10040)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropFileTest, HandedLineIsAskedForAgainWithTheSocketTheFileNames) {
  writeFile("DOOR32.SYS", door32Sys([](Door32Sys& f) { f.lines[2] = "7"; }).text());
  sim.handedLine.standardOutputUsable = false;
  EXPECT_EQ(runDoorWithDropFile("DOOR32.SYS"), exit_status::kErrorLogged);
  EXPECT_EQ(sim.handedLine.takeOvers, (std::vector<std::optional<int>>{std::nullopt, 7}));
}

// The door-configuration form ------------------------------------------------

struct ConfiguredCase {
  const char* name;
  std::string bytes;
  bool local;
  const char* settings;
};

void PrintTo(const ConfiguredCase& c, std::ostream* os) { *os << c.name; }

class ConfiguredDropFileTest : public DoorTest,
                               public ::testing::WithParamInterface<ConfiguredCase> {};

TEST_P(ConfiguredDropFileTest, ItemTwoMayNameATextDropFile) {
  const ConfiguredCase& c = GetParam();
  writeFile("DOOR.CFG", "COM2\r\nNODE1.SYS\r\nCHESS\r\n");
  writeFile("NODE1.SYS", c.bytes);
  // Neither PCBOARD.DAT nor /DTE is theirs.
  removeFile("PCBOARD.DAT");
  sim.environment.entries = {"PCB=/DTE"};

  EXPECT_EQ(runDoor(), exit_status::kNormal);

  EXPECT_EQ(state().localMode, c.local ? 1 : 0);
  if (c.local) {
    EXPECT_EQ(sim.serial.received(), "");
  } else {
    ASSERT_FALSE(sim.serial.events.empty());
    EXPECT_EQ(sim.serial.events.front().text, c.settings);
  }
  EXPECT_TRUE(sim.handedLine.takeOvers.empty());
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ConfiguredDropFileTest,
    ::testing::Values(
        ConfiguredCase{"DoorSys", doorSys([](DoorSys& f) { f.lines[2] = "19200"; }).text(), false,
                       "COM2:19200,N,8,1,CS,DS"},
        ConfiguredCase{"DoorSysLocal", doorSys([](DoorSys& f) { f.lines[1] = "COM0:"; }).text(),
                       true, nullptr},
        ConfiguredCase{"Door32Sys", Door32Sys{}.text(), false, "COM2:38400,N,8,1,CS,DS"},
        ConfiguredCase{"Door32SysLocal", door32Sys([](Door32Sys& f) { f.lines[1] = "0"; }).text(),
                       true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace voskelt::test
