/*
 * Runs the whole door against a simulated modem, serial line and console, and checks what a lost
 * carrier and the raising of DTR at the exit leave behind. A test loads its modem status bytes or
 * failing writes before runDoor(), then looks at the exit status, the bytes received, the console
 * and the port accesses. Each carrier test of the run takes the next byte of the script, so a
 * byte's position decides at which step the caller goes. Bytes below 127 mean lost: 0x00 is a lost
 * carrier and 0xB0, which is 176, a present one.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

struct ThresholdCase {
  std::uint8_t status;
  bool lost;
};

// GoogleTest finds PrintTo by argument-dependent lookup. The cast to int matters, as a
// std::uint8_t would be streamed as a character.
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << "status " << int{c.status}; }

class CarrierThresholdTest : public DoorTest,
                             public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(CarrierThresholdTest, BelowOneHundredTwentySevenIsLost) {
  // The byte is set before the run because the first carrier test precedes the first write: a lost
  // carrier leaves nothing at all on the line, a present one lets the form feed through.
  sim.modem.statusScript = {GetParam().status};
  const int status = runDoor();
  if (GetParam().lost) {
    EXPECT_EQ(status, exit_status::kCarrierLost);
    EXPECT_EQ(sim.serial.received(), "");
  } else {
    EXPECT_EQ(status, exit_status::kNormal);
    EXPECT_EQ(sim.serial.received().front(), '\f');
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CarrierThresholdTest,
                         ::testing::Values(ThresholdCase{0, true}, ThresholdCase{126, true},
                                           ThresholdCase{127, false}, ThresholdCase{128, false},
                                           ThresholdCase{255, false}));

TEST_F(DoorTest, CarrierLostBeforeFirstWriteShowsOnlyTheNoticeInRed) {
  // 0x30 is 48, below 127, so the carrier counts as lost although the byte is not zero.
  sim.modem.statusScript = {0x30};
  EXPECT_EQ(runDoor(), exit_status::kCarrierLost);
  ASSERT_EQ(sim.console.texts.size(), 1u);
  EXPECT_EQ(sim.console.texts[0].text, "Carrier Lost...... Returning to PCBoard");
  EXPECT_EQ(sim.console.texts[0].foreground, 12);
  EXPECT_EQ(sim.console.texts[0].background, 0);
  // The notice's colour must not remain set: the console is back at 14 after the text in 12.
  EXPECT_EQ(sim.console.foreground, 14);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  // The line is still closed and DTR raised.
  EXPECT_EQ(sim.serial.events.back().kind, sim::SerialEvent::Kind::Close);
  EXPECT_EQ(sim.modem.controlByte & 1, 1);
}

// The exit sequence reads the carrier again: a carrier back by then must
// not turn the cut-short greeting into a normal run.
TEST_F(DoorTest, CarrierBackByTheExitIsStillReportedLost) {
  sim.modem.statusScript = {0x00, 0xB0};
  EXPECT_EQ(runDoor(), exit_status::kCarrierLost);
  EXPECT_EQ(sim.serial.received(), "");
}

TEST_F(DoorTest, CarrierLostMidGreetingStopsTheRest) {
  // Present for the form feed and "Please wait, ", gone before the name.
  sim.modem.statusScript = {0xB0, 0xB0, 0x00};
  EXPECT_EQ(runDoor(), exit_status::kCarrierLost);
  EXPECT_EQ(sim.serial.received(), "\f" + ansi("[1;32;40m") + "Please wait, ");
  // The text sent before the loss is echoed without a line end, so the notice follows it on the
  // same row.
  EXPECT_EQ(sim.console.screen(), "Please wait, Carrier Lost...... Returning to PCBoard\n");
}

TEST_F(DoorTest, CarrierLostAfterTheGreetingIsReportedAtTheEnd) {
  // The greeting makes ten sends with one carrier test each. Ten good bytes let it finish, and the
  // eleventh is the one the exit sequence reads.
  std::deque<std::uint8_t> script(10, 0xB0);
  script.push_back(0x00);
  sim.modem.statusScript = script;
  EXPECT_EQ(runDoor(), exit_status::kCarrierLost);
  EXPECT_NE(sim.serial.received().find("seconds) . . . .\r\n"), std::string::npos);
  EXPECT_EQ(sim.console.texts.back().text, "Carrier Lost...... Returning to PCBoard");
}

struct DtrCase {
  std::uint8_t before;
  std::uint8_t after;
};

void PrintTo(const DtrCase& c, std::ostream* os) { *os << "control " << int{c.before}; }

class DtrTest : public DoorTest, public ::testing::WithParamInterface<DtrCase> {};

// Only bit 0 may change, so 10 (binary 1010) becomes 11 (1011) and 0xFE becomes 0xFF. The case 11
// to 11 shows that the register is written once even when the bit is already set.
TEST_P(DtrTest, SetsBitZeroAndKeepsTheOthers) {
  sim.modem.controlByte = GetParam().before;
  runDoor();
  int writes = 0;
  for (const sim::PortAccess& access : sim.modem.accesses) {
    if (!access.isWrite) continue;
    ++writes;
    EXPECT_EQ(access.address, 0x3FC);
    EXPECT_EQ(access.value, GetParam().after);
  }
  EXPECT_EQ(writes, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DtrTest,
                         ::testing::Values(DtrCase{10, 11}, DtrCase{11, 11}, DtrCase{0, 1},
                                           DtrCase{0xFE, 0xFF}));

TEST_F(DoorTest, Com2RaisesDtrOnItsOwnRegister) {
  writeFile("DOOR.CFG", "COM2,PCBOARD.SYS,X\r\n");
  runDoor();
  // The last access is the status register and the one before it the control register, so DTR is
  // dealt with before the final carrier read.
  EXPECT_EQ(sim.modem.accesses.back().address, 0x2FE);
  EXPECT_EQ(sim.modem.accesses[sim.modem.accesses.size() - 2].address, 0x2FC);
}

TEST_F(DoorTest, RefusedPortWithAddressesStillRaisesDtrAndReportsLostCarrier) {
  // COM1 and com1 are accepted but this mixed case is not. The port addresses are still worked
  // out, so the exit sequence can reach the modem, and its lost carrier decides the exit status.
  writeFile("DOOR.CFG", "Com1,PCBOARD.SYS,X\r\n");
  sim.modem.statusScript = {0x00};
  EXPECT_EQ(runDoor(), exit_status::kCarrierLost);
  EXPECT_EQ(sim.console.screen(),
            "Invalid Communications port [Com1] specified\n"
            "Carrier Lost...... Returning to PCBoard\n");
  EXPECT_EQ(sim.modem.controlByte & 1, 1);
}

// Writes that the trap let pass leave their error pending: the log line and
// status 1 come out of a run that then loses the carrier, status 3 only out
// of one without them.
struct PendingWriteCase {
  std::size_t failedWrites;
  int status;
  const char* log;
};

std::ostream& operator<<(std::ostream& out, const PendingWriteCase& c) {
  return out << c.failedWrites << " failed writes";
}

class PendingWriteFailureTest : public DoorTest,
                                public ::testing::WithParamInterface<PendingWriteCase> {};

TEST_P(PendingWriteFailureTest, OutranksALostCarrier) {
  sim.serial.writeResults = std::deque<ErrorNumber>(GetParam().failedWrites, error::kDeviceIo);
  // Five sends find the carrier and the sixth does not. With three failed writes, well below the
  // ten that end a run, the greeting goes on until that loss.
  std::deque<std::uint8_t> script(5, 0xB0);
  script.push_back(0x00);
  sim.modem.statusScript = script;

  EXPECT_EQ(runDoor(), GetParam().status);
  // A log that does not exist compares as "", which is what the case without failed writes
  // expects.
  EXPECT_EQ(fileExists("VOSKELT.ERR") ? readFile("VOSKELT.ERR") : "", GetParam().log);
  EXPECT_EQ(sim.console.texts.back().text, "Carrier Lost...... Returning to PCBoard");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingWriteFailureTest,
    ::testing::Values(PendingWriteCase{3, exit_status::kErrorLogged,
                                       " ERROR  57  AT LINE  10200  ON 03-14-1991 AT 09:05:30\r\n"},
                      PendingWriteCase{0, exit_status::kCarrierLost, ""}));

TEST_F(DoorTest, CarrierLostDuringTheTrapsNoticesDropsThemButLogs) {
  sim.serial.writeResults = std::deque<ErrorNumber>(10, error::kDeviceIo);
  // The ten good bytes cover the ten greeting sends, all of which fail. The tenth failure ends the
  // run, and the first notice then reads 0x00, so neither the line nor the console gets the
  // notices.
  std::deque<std::uint8_t> script(10, 0xB0);
  script.push_back(0x00);
  sim.modem.statusScript = script;
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10170  ON 03-14-1991 AT 09:05:30\r\n");
  EXPECT_EQ(sim.serial.received(), "");
  EXPECT_EQ(sim.console.texts.back().text, "Carrier Lost...... Returning to PCBoard");
  EXPECT_EQ(sim.console.screen().find(noticeWords(error::kDeviceIo)), std::string::npos);
}

}  // namespace
}  // namespace voskelt::test
