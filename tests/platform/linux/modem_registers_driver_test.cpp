#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harness/environment.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/modem_registers.h"
#include "platform/linux/serial_channel.h"
#include "support/fake_tty_driver.h"

namespace voskelt::test {
namespace {

using harness::PseudoTerminal;
using harness::ScopedVariable;

constexpr int kCom1Control = 0x3FC;
constexpr int kCom1Status = 0x3FE;
constexpr int kCom2Status = 0x2FE;
constexpr int kLineUp = TIOCM_CAR | TIOCM_DSR | TIOCM_CTS;
constexpr int kOutputLines =
    TIOCM_DTR | TIOCM_RTS | modem_lines::kOut1 | modem_lines::kOut2 | modem_lines::kLoop;

// COM1 is a port with modem lines; its data and settings are a
// pseudo-terminal's, whose master the test holds.
struct ModemPort {
  PseudoTerminal pty;
  ScopedVariable com1{"VOSKELT_COM1", pty.slavePath()};
  FakeTtyDriver driver;
  FakeTtyDriver::Line& line = driver.line(pty.slavePath());

  bool hangUpOnClose() const { return (pty.lineSettings().controlFlags & HUPCL) != 0; }
};

TEST(LinuxModemRegistersOnUartTest, StatusIsTheInputLines) {
  struct Row {
    int inputs;
    std::uint8_t status;
  };
  const std::vector<Row> rows = {
      {kLineUp, 0xB0},                // a caller on the line
      {TIOCM_DSR | TIOCM_CTS, 0x30},  // the carrier absent
      {TIOCM_CAR, 0x80},              // the carrier alone
      {0, 0x00},                      // nothing on the line
      {kLineUp | TIOCM_RNG, 0xF0},    // ringing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.inputs);
    ModemPort port;
    port.line.inputs = row.inputs;
    LinuxModemRegisters registers(port.driver);
    EXPECT_EQ(registers.readPortByte(kCom1Status), row.status);
    EXPECT_EQ(registers.readPortByte(kCom1Control), 0x03);  // the open raised DTR and RTS
    EXPECT_EQ(port.line.raised.size() + port.line.dropped.size(), 0U);
  }
}

// A driver that refuses the modem-line ioctls has none: the carrier is the
// connection itself, and the control byte is kept for the door.
TEST(LinuxModemRegistersOnUartTest, RefusedModemLinesReadAsAConnectedLine) {
  for (const int refusal : {ENOTTY, EINVAL}) {
    SCOPED_TRACE(refusal);
    ModemPort port;
    port.line.modemLinesError = refusal;
    port.line.inputs = 0;
    LinuxModemRegisters registers(port.driver);
    EXPECT_EQ(registers.readPortByte(kCom1Status), 0xB0);
    EXPECT_EQ(registers.readPortByte(kCom1Control), 0x0B);
    registers.writePortByte(kCom1Control, 0x0A);
    EXPECT_EQ(registers.readPortByte(kCom1Control), 0x0A);
  }
}

TEST(LinuxModemRegistersOnUartTest, HungUpLineHasLostItsCarrierAndTakesNoControl) {
  ModemPort port;
  LinuxModemRegisters registers(port.driver);
  ASSERT_EQ(registers.readPortByte(kCom1Status), 0xB0);
  port.line.hungUp = true;
  EXPECT_EQ(registers.readPortByte(kCom1Status), 0x00);
  EXPECT_EQ(registers.readPortByte(kCom1Control), 0x00);
  registers.writePortByte(kCom1Control, 0x0B);
  EXPECT_TRUE(port.line.raised.empty());
  EXPECT_TRUE(port.line.dropped.empty());
}

// Status bits 0-3 tell what changed since the previous read: from the
// kernel's counters, which see a change that came and went, or else from the
// lines of the previous read.
TEST(LinuxModemRegistersOnUartTest, ChangeBitsSinceThePreviousRead) {
  struct Row {
    const char* name;
    int before;
    std::vector<int> changes;
    std::uint8_t withCounters;
    std::uint8_t withoutCounters;
  };
  const std::vector<Row> rows = {
      {"no change", kLineUp, {}, 0xB0, 0xB0},
      {"carrier lost", kLineUp, {TIOCM_DSR | TIOCM_CTS}, 0x38, 0x38},
      {"carrier back", TIOCM_DSR | TIOCM_CTS, {kLineUp}, 0xB8, 0xB8},
      {"carrier dropped and back", kLineUp, {TIOCM_DSR | TIOCM_CTS, kLineUp}, 0xB8, 0xB0},
      {"CTS dropped", kLineUp, {TIOCM_CAR | TIOCM_DSR}, 0xA1, 0xA1},
      {"DSR dropped", kLineUp, {TIOCM_CAR | TIOCM_CTS}, 0x92, 0x92},
      {"ring begins", kLineUp, {kLineUp | TIOCM_RNG}, 0xF0, 0xF0},
      {"ring ends", kLineUp | TIOCM_RNG, {kLineUp}, 0xB4, 0xB4},
      {"a whole ring", kLineUp, {kLineUp | TIOCM_RNG, kLineUp}, 0xB4, 0xB0},
      {"everything dropped", kLineUp | TIOCM_RNG, {0}, 0x0F, 0x0F},
  };
  for (const bool counters : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (counters ? ", counters" : ", no counters"));
      ModemPort port;
      if (!counters) port.line.countsError = ENOTTY;
      port.line.inputs = row.before;
      LinuxModemRegisters registers(port.driver);
      EXPECT_EQ(registers.readPortByte(kCom1Status), modem_lines::statusBits(row.before));
      for (const int lines : row.changes) port.line.setInputs(lines);
      EXPECT_EQ(registers.readPortByte(kCom1Status),
                counters ? row.withCounters : row.withoutCounters);
      EXPECT_EQ(registers.readPortByte(kCom1Status), modem_lines::statusBits(port.line.inputs));
    }
  }
}

// Read, set DTR, write back: the door's last word to the port.
TEST(LinuxModemRegistersOnUartTest, DtrFoundLowIsRaisedAndNothingElseChanges) {
  ModemPort port;
  LinuxModemRegisters registers(port.driver);
  ASSERT_EQ(registers.readPortByte(kCom1Status), 0xB0);
  port.line.outputs = TIOCM_RTS | modem_lines::kOut2;
  const std::uint8_t control = registers.readPortByte(kCom1Control);
  EXPECT_EQ(control, 0x0A);
  registers.writePortByte(kCom1Control, control | modem::kDtr);
  EXPECT_EQ(port.line.raised, std::vector<int>{TIOCM_DTR});
  EXPECT_TRUE(port.line.dropped.empty());
  EXPECT_EQ(port.line.outputs, TIOCM_DTR | TIOCM_RTS | modem_lines::kOut2);
  EXPECT_EQ(port.line.inputs, kLineUp);
  EXPECT_EQ(registers.readPortByte(kCom1Control), 0x0B);
}

// The door's last calls: the control byte read, written back with DTR, then
// the status read. The write works from the read's lines; the status read
// asks again, so it sees a line lost before the write or after it.
TEST(LinuxModemRegistersOnUartTest, ExitSequenceReadsTheLinesTwiceAndSeesTheLineLostBetween) {
  enum class Loss { kNone, kBeforeTheWrite, kAfterTheWrite };
  struct Row {
    const char* name;
    int modemLinesError;  // ENOTTY: no modem lines, the line lost is a hang-up
    int countsError;
    Loss loss;
    std::uint8_t status;
  };
  const std::vector<Row> rows = {
      {"carrier kept", 0, 0, Loss::kNone, 0xB0},
      {"carrier lost before the write", 0, 0, Loss::kBeforeTheWrite, 0x38},
      {"carrier lost after the write", 0, 0, Loss::kAfterTheWrite, 0x38},
      {"no counters, carrier lost before the write", 0, ENOTTY, Loss::kBeforeTheWrite, 0x38},
      {"no counters, carrier lost after the write", 0, ENOTTY, Loss::kAfterTheWrite, 0x38},
      {"no modem lines, connected", ENOTTY, 0, Loss::kNone, 0xB0},
      {"no modem lines, hung up before the write", ENOTTY, 0, Loss::kBeforeTheWrite, 0x00},
      {"no modem lines, hung up after the write", ENOTTY, 0, Loss::kAfterTheWrite, 0x00},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ModemPort port;
    port.line.countsError = row.countsError;
    LinuxModemRegisters registers(port.driver);
    ASSERT_EQ(registers.readPortByte(kCom1Status), 0xB0);  // the run's own carrier checks
    port.line.modemLinesError = row.modemLinesError;
    port.line.outputs = TIOCM_RTS | modem_lines::kOut2;
    const auto loseTheLine = [&] {
      if (row.modemLinesError == 0) {
        port.line.setInputs(TIOCM_DSR | TIOCM_CTS);
      } else {
        port.line.hungUp = true;
      }
    };
    const int readsBefore = port.line.modemLineReads;

    const std::uint8_t control = registers.readPortByte(kCom1Control);
    if (row.loss == Loss::kBeforeTheWrite) loseTheLine();
    registers.writePortByte(kCom1Control, control | modem::kDtr);
    if (row.loss == Loss::kAfterTheWrite) loseTheLine();
    EXPECT_EQ(registers.readPortByte(kCom1Status), row.status);

    EXPECT_EQ(port.line.modemLineReads - readsBefore, 2);
    if (row.modemLinesError == 0) {
      EXPECT_EQ(port.line.raised, std::vector<int>{TIOCM_DTR});
    }
  }
}

// A control write takes a read's lines only straight after that read: after
// anything else it asks, and finds the DTR that another party dropped.
TEST(LinuxModemRegistersOnUartTest, ControlWriteNotRightAfterAControlReadAsksForTheLines) {
  struct Row {
    const char* name;
    bool statusReadBetween;
    bool writtenTwice;
  };
  const std::vector<Row> rows = {
      {"a status read between", true, false},
      {"a second write", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ModemPort port;
    LinuxModemRegisters registers(port.driver);
    ASSERT_EQ(registers.readPortByte(kCom1Control), 0x03);
    if (row.writtenTwice) registers.writePortByte(kCom1Control, 0x03);
    if (row.statusReadBetween) {
      ASSERT_EQ(registers.readPortByte(kCom1Status), 0xB0);
    }
    port.line.outputs = TIOCM_RTS;
    registers.writePortByte(kCom1Control, 0x03);
    EXPECT_EQ(port.line.raised, std::vector<int>{TIOCM_DTR});
    EXPECT_EQ(port.line.outputs, TIOCM_DTR | TIOCM_RTS);
  }
}

// Each control bit is raised and dropped on its own; TIOCMSET would touch
// every line.
TEST(LinuxModemRegistersOnUartTest, ControlWriteRaisesAndDropsOnlyTheLinesThatChange) {
  struct Row {
    int outputs;
    std::uint8_t value;
    std::vector<int> raised;
    std::vector<int> dropped;
  };
  std::vector<Row> rows;
  const std::pair<int, std::uint8_t> pairs[] = {{TIOCM_DTR, modem::kDtr},
                                                {TIOCM_RTS, modem::kRts},
                                                {modem_lines::kOut1, modem::kOut1},
                                                {modem_lines::kOut2, modem::kOut2},
                                                {modem_lines::kLoop, modem::kLoop}};
  for (const auto& [line, bit] : pairs) {
    rows.push_back({0, bit, {line}, {}});
    rows.push_back({kOutputLines, static_cast<std::uint8_t>(0x1F & ~bit), {}, {line}});
  }
  rows.push_back({TIOCM_DTR | TIOCM_RTS, 0x0B, {modem_lines::kOut2}, {}});
  rows.push_back({TIOCM_RTS | modem_lines::kOut1,
                  0x09,
                  {TIOCM_DTR | modem_lines::kOut2},
                  {TIOCM_RTS | modem_lines::kOut1}});
  rows.push_back({TIOCM_DTR | TIOCM_RTS, 0x03, {}, {}});  // no change, no call
  rows.push_back({0, 0xE0, {}, {}});                      // bits 5-7 drive no line
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.outputs) + " <- " + std::to_string(row.value));
    ModemPort port;
    LinuxModemRegisters registers(port.driver);
    ASSERT_EQ(registers.readPortByte(kCom1Status), 0xB0);
    port.line.outputs = row.outputs;
    registers.writePortByte(kCom1Control, row.value);
    EXPECT_EQ(port.line.raised, row.raised);
    EXPECT_EQ(port.line.dropped, row.dropped);
    EXPECT_EQ(registers.readPortByte(kCom1Control), row.value & 0x1F);
    EXPECT_EQ(port.line.inputs, kLineUp);
  }
}

// A real port starts with HUPCL set, and a host may set it again after the
// door's line cleared it: raising DTR at the end must also keep the
// registers' own close, the port's last, from dropping it.
TEST(LinuxModemRegistersOnUartTest, DtrRaisedAtTheEndSurvivesTheRegistersClose) {
  struct Row {
    const char* name;
    bool lineOpened;  // a remote caller's run opens the line first
    int outputs;      // when the door raises DTR
  };
  const std::vector<Row> rows = {
      {"local login, DTR up", false, TIOCM_DTR | TIOCM_RTS},
      {"local login, DTR low", false, TIOCM_RTS},
      {"remote caller, DTR up", true, TIOCM_DTR | TIOCM_RTS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ModemPort port;
    port.pty.setHangUpOnClose();
    std::optional<LinuxModemRegisters> registers(std::in_place, port.driver);
    ASSERT_EQ(registers->readPortByte(kCom1Status), 0xB0);
    if (row.lineOpened) {
      LinuxSerialChannel channel(port.driver);
      ASSERT_EQ(channel.open("COM1:38400,N,8,1,CS,DS", 255), error::kNone);
      ASSERT_EQ(channel.write("hello"), error::kNone);
      port.pty.setHangUpOnClose();
      ASSERT_EQ(channel.close(), error::kNone);
      ASSERT_EQ(port.line.outputs & TIOCM_DTR, TIOCM_DTR);  // not the last close
    }
    port.line.outputs = row.outputs;
    registers->writePortByte(kCom1Control, registers->readPortByte(kCom1Control) | modem::kDtr);
    EXPECT_FALSE(port.hangUpOnClose());
    registers.reset();
    EXPECT_EQ(port.line.opens, 0);
    EXPECT_EQ(port.line.outputs & TIOCM_DTR, TIOCM_DTR);
  }
}

TEST(LinuxModemRegistersOnUartTest, OtherPortStaysTheKernelsPseudoTerminal) {
  ModemPort port;
  PseudoTerminal com2Line;
  const ScopedVariable com2("VOSKELT_COM2", com2Line.slavePath());
  LinuxModemRegisters registers(port.driver);
  port.line.inputs = 0;
  EXPECT_EQ(registers.readPortByte(kCom1Status), 0x00);
  EXPECT_EQ(registers.readPortByte(kCom2Status), 0xB0);
}

// A host may hand the door a UART port as its standard output: with
// VOSKELT_COM1=- its modem lines are not the door's. The carrier is the
// connection, a dropped DCD included, and DTR is neither asked for nor
// raised, nor HUPCL cleared.
TEST(LinuxModemRegistersOnUartTest, StandardOutputOnAUartLeavesItsModemLinesAlone) {
  ModemPort port;
  port.pty.setHangUpOnClose();
  int standardOutput = -1;
  ASSERT_EQ(port.driver.open(port.pty.slavePath().c_str(), standardOutput), 0);
  const ScopedVariable toStandardOutput("VOSKELT_COM1", "-");
  {
    LinuxModemRegisters registers(port.driver, standardOutput);
    port.line.setInputs(TIOCM_DSR | TIOCM_CTS);
    EXPECT_GE(registers.readPortByte(kCom1Status), 127);
    const std::uint8_t control = registers.readPortByte(kCom1Control);
    registers.writePortByte(kCom1Control, control | 0x01);
    registers.writePortByte(kCom1Control, 0);
  }
  EXPECT_EQ(port.line.modemLineReads, 0);
  EXPECT_EQ(port.line.raised.size() + port.line.dropped.size(), 0U);
  EXPECT_TRUE(port.hangUpOnClose());
  EXPECT_EQ(port.line.opens, 1) << "the registers opened a device of their own";
  port.driver.close(standardOutput);
}

// Given the channel's line, the registers play the port on it: the device
// is opened once, and their copy outlives the channel's close, so that DTR
// lowered after the close (a host, a modem) is raised again on the line.
TEST(LinuxModemRegistersOnUartTest, PlayThePortOnTheChannelsLineOpenedOnce) {
  ModemPort port;
  LinuxSerialChannel channel(port.driver);
  LinuxModemRegisters registers(port.driver);
  registers.shareLinesOf(channel);
  ASSERT_EQ(channel.open("COM1:38400,N,8,1,CS,DS", 2048), error::kNone);
  EXPECT_EQ(registers.readPortByte(kCom1Status), 0xB0);
  EXPECT_EQ(port.line.opens, 2) << "the channel's descriptor and the registers' copy";
  ASSERT_EQ(channel.close(), error::kNone);
  EXPECT_EQ(port.line.opens, 1);
  port.line.outputs &= ~TIOCM_DTR;
  const std::uint8_t control = registers.readPortByte(kCom1Control);
  registers.writePortByte(kCom1Control, control | modem::kDtr);
  EXPECT_EQ(port.line.raised, std::vector<int>{TIOCM_DTR});
  EXPECT_NE(port.line.outputs & TIOCM_DTR, 0);
  EXPECT_FALSE(port.hangUpOnClose());
  EXPECT_EQ(port.line.deviceOpens, 1);
}

// A port the channel has not opened (a local login, or COM2 beside the
// channel's COM1): the registers open it themselves, as before.
TEST(LinuxModemRegistersOnUartTest, OpenAPortTheChannelHasNotOpened) {
  for (const bool channelOpen : {false, true}) {
    SCOPED_TRACE(channelOpen ? "the channel on COM2" : "no channel open");
    ModemPort port;
    PseudoTerminal other;
    const ScopedVariable com2("VOSKELT_COM2", other.slavePath());
    LinuxSerialChannel channel(port.driver);
    LinuxModemRegisters registers(port.driver);
    registers.shareLinesOf(channel);
    if (channelOpen) {
      ASSERT_EQ(channel.open("COM2:38400,N,8,1,CS,DS", 2048), error::kNone);
    }
    EXPECT_EQ(registers.readPortByte(kCom1Status), 0xB0);
    EXPECT_EQ(port.line.deviceOpens, 1);
  }
}

}  // namespace
}  // namespace voskelt::test
