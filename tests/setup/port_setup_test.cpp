/*
 * Checks how the configured port name decides whether a remote run may open its port and which
 * modem registers belong to it, and that a local login skips the name test. The name goes from
 * DOOR.CFG through normalising and the address lookup to the acceptance test, and the cases look
 * at the state, the console and the simulated serial and modem devices after a whole run. Caller
 * field 6 selects the local path, which opens no port but still raises DTR.
 */
#include <gtest/gtest.h>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

using sim::SerialEvent;

struct PortCase {
  const char* configured;
  // Both addresses are 0 when the name has none, which is not in itself a reason to refuse it.
  int modemControlPort;
  int modemStatusPort;
  bool accepted;
  const char* settingsStart;  // or the name shown when refused
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << '"' << c.configured << '"'; }

class PortNameTest : public DoorTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortNameTest, NormalisesLooksUpAndTestsTheName) {
  const PortCase& c = GetParam();
  // The quotes let a name carry trailing blanks or be empty.
  writeFile("DOOR.CFG", "\"" + std::string(c.configured) + "\",PCBOARD.SYS,X\r\n");
  const int status = runDoor();
  // Checked for refused names too: "Com1" gets its addresses and is then turned down, so the
  // lookup does not depend on acceptance.
  EXPECT_EQ(state().modemControlPort, c.modemControlPort);
  EXPECT_EQ(state().modemStatusPort, c.modemStatusPort);
  if (c.accepted) {
    EXPECT_EQ(status, exit_status::kNormal);
    ASSERT_FALSE(sim.serial.events.empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the settings open.
    EXPECT_EQ(sim.serial.events.front().text.rfind(c.settingsStart, 0), 0u)
        << sim.serial.events.front().text;
  } else {
    EXPECT_EQ(status, exit_status::kPortRefused);
    EXPECT_EQ(sim.console.texts.front().text,
              "Invalid Communications port [" + std::string(c.settingsStart) + "] specified");
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
    for (const SerialEvent& event : sim.serial.events) {
      // A refused run may still close the port on its way out, but it must not open it or send
      // anything.
      EXPECT_EQ(event.kind, SerialEvent::Kind::Close);
    }
  }
}

// A colon becomes a blank and trailing blanks are dropped, so "COM2: " ends as COM2 and "COM1:X"
// as "COM1 X". The lookup needs the whole name but ignores case, while acceptance goes by the
// start and minds case. That is why COM12 is accepted without addresses and Com1 is refused with
// them.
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
  // Having no register address does not keep the greeting from being sent.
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
  // COM3 makes the exit status tell the two paths apart: a remote run is refused for it, a local
  // one never has it tested.
  EXPECT_EQ(status, GetParam().local ? exit_status::kNormal : exit_status::kPortRefused);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalLoginTest,
                         ::testing::Values(LocalCase{"LOCA", true}, LocalCase{"loca", true},
                                           LocalCase{"Loca", true}, LocalCase{"LoCa", false},
                                           LocalCase{"lOCA", false}, LocalCase{"LOC ", false}));

// Sets up a local caller with the echo flag off and no PCBOARD.DAT, so a normal greeting shows
// that a local run depends on neither.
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
  // The second access is the one that has to write the modem control register; of the first, the
  // test requires only that it is no status read.
  EXPECT_EQ(sim.modem.accesses[1].address, 0x3FC);
  EXPECT_TRUE(sim.modem.accesses[1].isWrite);
  EXPECT_EQ(sim.modem.statusReads(), 0);
}

}  // namespace
}  // namespace voskelt::test
