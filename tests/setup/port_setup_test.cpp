#include <gtest/gtest.h>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

using sim::SerialEvent;

struct PortCase {
  const char* configured;
  int modemControlPort;
  int modemStatusPort;
  bool accepted;
  const char* settingsStart;  // or the name shown when refused
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << '"' << c.configured << '"'; }

class PortNameTest : public DoorTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortNameTest, NormalisesLooksUpAndTestsTheName) {
  const PortCase& c = GetParam();
  writeFile("DOOR.CFG", "\"" + std::string(c.configured) + "\",PCBOARD.SYS,X\r\n");
  const int status = runDoor();
  EXPECT_EQ(state().modemControlPort, c.modemControlPort);
  EXPECT_EQ(state().modemStatusPort, c.modemStatusPort);
  if (c.accepted) {
    EXPECT_EQ(status, exit_status::kNormal);
    ASSERT_FALSE(sim.serial.events.empty());
    EXPECT_EQ(sim.serial.events.front().text.rfind(c.settingsStart, 0), 0u)
        << sim.serial.events.front().text;
  } else {
    EXPECT_EQ(status, exit_status::kPortRefused);
    EXPECT_EQ(sim.console.texts.front().text,
              "Invalid Communications port [" + std::string(c.settingsStart) + "] specified");
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
    for (const SerialEvent& event : sim.serial.events) {
      EXPECT_EQ(event.kind, SerialEvent::Kind::Close);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PortNameTest,
                         ::testing::Values(PortCase{"COM1", 0x3FC, 0x3FE, true, "COM1:14400,"},
                                           PortCase{"COM1:", 0x3FC, 0x3FE, true, "COM1:14400,"},
                                           PortCase{"COM1  ", 0x3FC, 0x3FE, true, "COM1:14400,"},
                                           PortCase{"com2", 0x2FC, 0x2FE, true, "com2:14400,"},
                                           PortCase{"COM2: ", 0x2FC, 0x2FE, true, "COM2:14400,"},
                                           PortCase{"COM1:X", 0, 0, true, "COM1 X:14400,"},
                                           PortCase{"COM12", 0, 0, true, "COM12:14400,"},
                                           PortCase{"Com1", 0x3FC, 0x3FE, false, "Com1"},
                                           PortCase{"Com2", 0x2FC, 0x2FE, false, "Com2"},
                                           PortCase{"COM3", 0, 0, false, "COM3"},
                                           PortCase{"COM", 0, 0, false, "COM"},
                                           PortCase{"", 0, 0, false, ""}));

TEST_F(DoorTest, PortWithoutAddressTouchesNoRegister) {
  writeFile("DOOR.CFG", "COM12,PCBOARD.SYS,X\r\n");
  EXPECT_EQ(runDoor(), exit_status::kNormal);
  EXPECT_TRUE(sim.modem.accesses.empty());
  EXPECT_FALSE(sim.serial.received().empty());
}

struct LocalCase {
  const char* rateField;
  bool local;
};

void PrintTo(const LocalCase& c, std::ostream* os) { *os << '"' << c.rateField << '"'; }

class LocalLoginTest : public DoorTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(LocalLoginTest, OnlyTheThreeMarksAreALocalLogin) {
  auto fields = remoteAnsiCaller();
  fields[6] = GetParam().rateField;
  writeFile("PCBOARD.SYS", callerRecordBytes(fields));
  // A port name that a remote run would refuse.
  writeFile("DOOR.CFG", "COM3,PCBOARD.SYS,X\r\n");
  const int status = runDoor();
  EXPECT_EQ(state().localMode, GetParam().local ? 1 : 0);
  EXPECT_EQ(status, GetParam().local ? exit_status::kNormal : exit_status::kPortRefused);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalLoginTest,
                         ::testing::Values(LocalCase{"LOCA", true}, LocalCase{"loca", true},
                                           LocalCase{"Loca", true}, LocalCase{"LoCa", false},
                                           LocalCase{"lOCA", false}, LocalCase{"LOC ", false}));

class LocalRunTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    auto fields = remoteAnsiCaller();
    fields[1] = " 0";  // no local echo asked for: a local run shows it all the same
    fields[6] = "LOCA";
    writeFile("PCBOARD.SYS", callerRecordBytes(fields));
    removeFile("PCBOARD.DAT");
  }
};

TEST_F(LocalRunTest, GreetsOnTheConsoleOnlyAndRaisesDtrOnTheConfiguredPort) {
  EXPECT_EQ(runDoor(), exit_status::kNormal);
  EXPECT_EQ(sim.console.screen(), greetingConsole("JOHN", "CHESS"));
  // Never opened, only the exit sequence's close, which does nothing.
  ASSERT_EQ(sim.serial.events.size(), 1u);
  EXPECT_EQ(sim.serial.events.front().kind, SerialEvent::Kind::Close);
  EXPECT_EQ(state().portName, "COM1");
  // DTR raised on COM1; the status register is not read in a local run.
  ASSERT_EQ(sim.modem.accesses.size(), 2u);
  EXPECT_EQ(sim.modem.accesses[1].address, 0x3FC);
  EXPECT_TRUE(sim.modem.accesses[1].isWrite);
  EXPECT_EQ(sim.modem.statusReads(), 0);
}

struct HostConfigCase {
  const char* name;
  std::string text;
  ErrorNumber error;
  const char* openingRate;
};

void PrintTo(const HostConfigCase& c, std::ostream* os) { *os << c.name; }

class HostConfigTest : public DoorTest, public ::testing::WithParamInterface<HostConfigCase> {};

TEST_P(HostConfigTest, TestsLine44AndReadsLine45) {
  const HostConfigCase& c = GetParam();
  writeFile("PCBOARD.DAT", c.text);
  runDoor();
  EXPECT_EQ(state().errorNumber, c.error);
  if (c.error == error::kNone) {
    EXPECT_EQ(state().openingRate, c.openingRate);
  }
}

std::string withoutLastLines(std::string text, int lines) {
  for (int i = 0; i <= lines; ++i) text.erase(text.rfind("\r\n", text.size() - 3) + 2);
  return text;
}

// The rest of line 1 after its comma is the first discarded line, so the
// port line is the file's line 43.
std::string commaInFirstLine() {
  std::string text = "PCBoard,14.5\r\n";
  for (int line = 2; line <= 42; ++line) text += "line " + std::to_string(line) + "\r\n";
  return text + "COM1\r\n19200\r\nnot the rate\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostConfigTest,
    ::testing::Values(
        HostConfigCase{"Com1", hostConfigText("COM1", "38400"), error::kNone, "38400"},
        HostConfigCase{"OtherPortStillInStep", hostConfigText("COM2", "9600"), error::kNone,
                       "9600"},
        HostConfigCase{"None", hostConfigText("NONE", "19200"), error::kNone, "19200"},
        HostConfigCase{"PortLineWithMore", hostConfigText("COM1 extra", "19200 "), error::kNone,
                       "19200 "},
        HostConfigCase{"LowerCasePortLine", hostConfigText("com1"), error::kDoorInoperable, ""},
        HostConfigCase{"ShortPortLine", hostConfigText("CO"), error::kDoorInoperable, ""},
        HostConfigCase{"CommaInFirstLineShiftsByOne", commaInFirstLine(), error::kNone, "19200"},
        HostConfigCase{"CommaFirstLineMisreadsPort", hostConfigText("COM1", "38400", "A,B"),
                       error::kDoorInoperable, ""},
        HostConfigCase{"FortyFourLines", withoutLastLines(hostConfigText(), 1), error::kReadPastEnd,
                       ""},
        HostConfigCase{"FortyThreeLines", withoutLastLines(hostConfigText(), 2),
                       error::kReadPastEnd, ""},
        HostConfigCase{"Empty", "", error::kReadPastEnd, ""}),
    [](const ::testing::TestParamInfo<HostConfigCase>& info) { return info.param.name; });

TEST_F(DoorTest, OutOfSyncHostConfigShowsFiveNoticesAndLogs255) {
  writeFile("PCBOARD.DAT", hostConfigText("com1"));
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(sim.console.screen(),
            "Out of Sync in PCBOARD.DAT\n"
            "Door inoperable NOTIFY SYSOP\n"
            "Door inoperable NOTIFY SYSOP\n"
            "Please notify SYSOP: Pgm failure in \n"
            "Error  255 in line  10040\n");
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  255  AT LINE  10040  ON 03-14-1991 AT 09:05:30\r\n");
  EXPECT_EQ(sim.serial.events.size(), 1u);  // the exit sequence's close only
}

TEST_F(DoorTest, MissingHostConfigIsFileNotFound) {
  removeFile("PCBOARD.DAT");
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(state().errorNumber, error::kFileNotFound);
  EXPECT_EQ(state().errorLabel, label::kPrepareRun);
}

struct RateCase {
  const char* connectRate;  // field 6
  const char* openingRate;  // line 45
  bool dte;
  const char* field22;
  const char* lineRate;
};

void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.connectRate << '/' << c.openingRate << (c.dte ? " DTE " : " ") << c.field22;
}

class LineRateTest : public DoorTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(LineRateTest, SettlesTheRateOfTheSettingsText) {
  const RateCase& c = GetParam();
  auto fields = remoteAnsiCaller();
  fields[6] = c.connectRate;
  fields[22] = c.field22;
  writeFile("PCBOARD.SYS", callerRecordBytes(fields));
  writeFile("PCBOARD.DAT", hostConfigText("COM1", c.openingRate));
  sim.environment.entries = {"PATH=/bin", c.dte ? "PCB=/LOCKED/DTE" : "PCB=/LOCKED"};
  ASSERT_EQ(runDoor(), exit_status::kNormal);
  EXPECT_EQ(sim.serial.events.front().text, "COM1:" + std::string(c.lineRate) + ",N,8,1,CS,DS");
  EXPECT_EQ(state().dteLocked, c.dte ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineRateTest,
                         ::testing::Values(RateCase{"1440", "9600", false, "  ", "9600"},
                                           RateCase{"1440", "19200", false, "  ", "19200"},
                                           RateCase{"1440", "38400", false, "  ", "14400"},
                                           RateCase{"9600", "9600", false, "  ", "9600"},
                                           RateCase{"2400", "9600", false, "  ", "2400"},
                                           RateCase{"2400", "19200", false, "  ", "19200"},
                                           RateCase{"1920", "38400", false, "  ", "19200"},
                                           RateCase{"1920", "9600", false, "  ", "9600"},
                                           RateCase{"3840", "9600", false, "  ", "9600"},
                                           RateCase{"1440", "19200 ", false, "  ", "14400"},
                                           RateCase{"1440", "9600 ", false, "  ", "14400"},
                                           RateCase{"24  ", "9600", false, "  ", "24  "},
                                           RateCase{"1440", "38400", true, "-1", "38400"},
                                           RateCase{"2400", "38400", true, "-1", "38400"},
                                           RateCase{"1440", "19200", true, " 0", "14400"},
                                           RateCase{"2400", "9600", true, "  ", "2400"}));

struct DteCase {
  std::vector<std::string> entries;
  int dteLocked;
};

void PrintTo(const DteCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.entries); }

class DteSwitchTest : public DoorTest, public ::testing::WithParamInterface<DteCase> {};

TEST_P(DteSwitchTest, LastPcbEntryDecides) {
  sim.environment.entries = GetParam().entries;
  runDoor();
  EXPECT_EQ(state().dteLocked, GetParam().dteLocked);
}

INSTANTIATE_TEST_SUITE_P(Cases, DteSwitchTest,
                         ::testing::Values(DteCase{{}, 0}, DteCase{{"PCB=/DTE"}, 1},
                                           DteCase{{"PCB="}, 0}, DteCase{{"PCB=/dte"}, 0},
                                           DteCase{{"PCBX=/DTE"}, 0}, DteCase{{"XPCB=/DTE"}, 0},
                                           DteCase{{"PCB=/DTE", "PCB=/NONE"}, 0},
                                           DteCase{{"PCB=", "PATH=/DTE", "PCB=A/DTEB"}, 1},
                                           // The scan stops at the first empty entry.
                                           DteCase{{"HOME=/", "", "PCB=/DTE"}, 0}));

}  // namespace
}  // namespace voskelt::test
