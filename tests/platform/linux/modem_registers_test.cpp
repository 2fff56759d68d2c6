/*
 * Checks how LinuxModemRegisters answers reads and writes of the COM1 and COM2 modem registers
 * when the ports are pseudo-terminals, and checks the bit conversions in modem_lines on their own.
 * The fixture points both port variables at pseudo-terminals, and its tests act as the program
 * does, by port address, while the test closes a master to play a caller hanging up. The later
 * tests need no device: they feed line masks and counters straight to the conversion functions.
 */
#include "platform/linux/modem_registers.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <vector>

#include "harness/environment.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/serial_channel.h"

namespace voskelt::test {
namespace {

using harness::PseudoTerminal;
using harness::ScopedVariable;

constexpr int kCom1Control = 0x3FC;
constexpr int kCom1Status = 0x3FE;
constexpr int kCom2Control = 0x2FC;
constexpr int kCom2Status = 0x2FE;
constexpr std::uint8_t kCarrierPresent = 0xB0;  // DCD, DSR, CTS
// All bits set, the carrier bit included, so carrierLost is false for a port that isn't there.
constexpr std::uint8_t kEmptyPort = 0xFF;

// The carrier is bit 7, so a status that has it is at least 128: 0xB0 is 176 and passes, while
// 0x30 is 48 and counts as lost.
bool carrierLost(std::uint8_t status) { return status < 127; }

// COM1 and COM2 are pseudo-terminals whose masters the test holds.
class LinuxModemRegistersTest : public ::testing::Test {
 protected:
  // The order of these members matters: the variables take their paths from the terminals, and the
  // registers, declared last, are destroyed first, while the lines and variables still exist.
  PseudoTerminal com1Line;
  PseudoTerminal com2Line;
  ScopedVariable com1{"VOSKELT_COM1", com1Line.slavePath()};
  ScopedVariable com2{"VOSKELT_COM2", com2Line.slavePath()};
  LinuxModemRegisters registers;
};

// The low four bits report changes. They are clear on the first read as well, when there is no
// earlier read to compare with.
TEST_F(LinuxModemRegistersTest, ConnectedPseudoTerminalHasCarrierDsrAndCts) {
  EXPECT_EQ(registers.readPortByte(kCom1Status), kCarrierPresent);
  EXPECT_EQ(registers.readPortByte(kCom1Status), kCarrierPresent);  // no change bits
  EXPECT_EQ(registers.readPortByte(kCom2Status), kCarrierPresent);
}

// A hang-up clears the whole byte: the result is 0x00, with no change bit for the lost carrier,
// not 0x08.
TEST_F(LinuxModemRegistersTest, CallerWhoHangsUpIsSeenAsLostCarrier) {
  ASSERT_EQ(registers.readPortByte(kCom1Status), kCarrierPresent);
  com1Line.closeMaster();
  const std::uint8_t status = registers.readPortByte(kCom1Status);
  EXPECT_TRUE(carrierLost(status)) << static_cast<int>(status);
  EXPECT_EQ(status, 0x00);
  EXPECT_EQ(registers.readPortByte(kCom2Status), kCarrierPresent);  // the other port stays
}

// A pseudo-terminal has no modem lines to drive, so the byte is stored as written. That is why
// 0xE3 comes back whole, with bits 5-7 that stand for no line.
TEST_F(LinuxModemRegistersTest, ControlByteOfAPseudoTerminalIsRemembered) {
  EXPECT_EQ(registers.readPortByte(kCom1Control), 0x0B);  // DTR, RTS, OUT2
  registers.writePortByte(kCom1Control, 0x0A);
  EXPECT_EQ(registers.readPortByte(kCom1Control), 0x0A);
  // The exit sequence: read, set DTR, write back.
  registers.writePortByte(kCom1Control, registers.readPortByte(kCom1Control) | modem::kDtr);
  EXPECT_EQ(registers.readPortByte(kCom1Control), 0x0B);
  registers.writePortByte(kCom2Control, 0xE3);
  EXPECT_EQ(registers.readPortByte(kCom2Control), 0xE3);
  EXPECT_EQ(registers.readPortByte(kCom1Control), 0x0B);  // each port its own
  EXPECT_EQ(registers.readPortByte(kCom1Status), kCarrierPresent);
}

// The channel opens and closes the same device while the registers are using it. Its close must
// not end their access: the control byte, the carrier and a later hang-up must still be seen.
TEST_F(LinuxModemRegistersTest, RegistersKeepTheirOwnLineWhenTheChannelCloses) {
  LinuxSerialChannel channel;
  ASSERT_EQ(channel.open("COM1:14400,N,8,1,CS,DS", 255), error::kNone);
  EXPECT_EQ(registers.readPortByte(kCom1Status), kCarrierPresent);
  EXPECT_EQ(channel.close(), error::kNone);
  registers.writePortByte(kCom1Control, 0x0B);
  EXPECT_EQ(registers.readPortByte(kCom1Control), 0x0B);
  EXPECT_EQ(registers.readPortByte(kCom1Status), kCarrierPresent);
  com1Line.closeMaster();
  EXPECT_TRUE(carrierLost(registers.readPortByte(kCom1Status)));
}

TEST_F(LinuxModemRegistersTest, PortWhoseDeviceCannotBeOpenedReadsAsAnEmptyPort) {
  // The registers already exist here, yet the new path takes effect, so a port's variable is
  // looked up after construction. No earlier access to COM2 may come before this line.
  const ScopedVariable missing("VOSKELT_COM2", harness::missingComPath(2));
  EXPECT_EQ(registers.readPortByte(kCom2Status), kEmptyPort);
  EXPECT_EQ(registers.readPortByte(kCom2Control), kEmptyPort);
  // With no device the write is lost, not remembered: the next read gives 0xFF, not 0x01.
  registers.writePortByte(kCom2Control, 0x01);
  EXPECT_EQ(registers.readPortByte(kCom2Control), kEmptyPort);
}

// Only the control and status registers are served. 0x3F8, 0x3FD and 0x3FF lie in COM1's own range
// and still read as empty.
TEST_F(LinuxModemRegistersTest, OtherAddressesReadAsAnEmptyPortAndIgnoreWrites) {
  for (const int address : {0x3F0, 0x3F8, 0x3FD, 0x3FF, 0x2F8, 0x2FB, 0x2FF, 0x378, 0, -1}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(registers.readPortByte(address), kEmptyPort);
    registers.writePortByte(address, 0x00);
  }
  registers.writePortByte(kCom1Status, 0x00);  // the status register takes no writes
  EXPECT_EQ(registers.readPortByte(kCom1Status), kCarrierPresent);
  // Still the starting value, so none of the zero writes above reached the control byte.
  EXPECT_EQ(registers.readPortByte(kCom1Control), 0x0B);
}

TEST(ModemLinesTest, InputLinesMakeTheStatusBits) {
  const std::vector<std::pair<int, std::uint8_t>> rows = {
      {0, 0x00},
      {TIOCM_CTS, modem::kCts},
      {TIOCM_DSR, modem::kDsr},
      {TIOCM_RNG, modem::kRi},
      {TIOCM_CAR, modem::kDcd},
      {TIOCM_CAR | TIOCM_DSR | TIOCM_CTS, 0xB0},
      {TIOCM_CAR | TIOCM_DSR | TIOCM_CTS | TIOCM_RNG, 0xF0},
      {TIOCM_DTR | TIOCM_RTS | modem_lines::kOut1 | modem_lines::kOut2 | modem_lines::kLoop,
       0x00},  // outputs
  };
  for (const auto& [lines, status] : rows) {
    SCOPED_TRACE(lines);
    EXPECT_EQ(modem_lines::statusBits(lines), status);
  }
}

// Each row is checked in both directions, so it may hold output lines only; an input line would be
// lost on the way to the control byte and not come back. For example, DTR, RTS and OUT2 give 1 + 2
// + 8 = 0x0B.
TEST(ModemLinesTest, OutputLinesMakeTheControlBitsAndBack) {
  const std::vector<std::pair<int, std::uint8_t>> rows = {
      {0, 0x00},
      {TIOCM_DTR, modem::kDtr},
      {TIOCM_RTS, modem::kRts},
      {modem_lines::kOut1, modem::kOut1},
      {modem_lines::kOut2, modem::kOut2},
      {modem_lines::kLoop, modem::kLoop},
      {TIOCM_DTR | TIOCM_RTS | modem_lines::kOut2, 0x0B},
      {TIOCM_DTR | TIOCM_RTS | modem_lines::kOut1 | modem_lines::kOut2 | modem_lines::kLoop, 0x1F},
  };
  for (const auto& [lines, control] : rows) {
    SCOPED_TRACE(lines);
    EXPECT_EQ(modem_lines::controlBits(lines), control);
    EXPECT_EQ(modem_lines::controlLines(control), lines);
  }
  EXPECT_EQ(modem_lines::controlBits(TIOCM_CAR | TIOCM_CTS | TIOCM_DSR | TIOCM_RNG), 0x00);
  EXPECT_EQ(modem_lines::controlLines(0xE0), 0);  // bits 5-7 drive no line
}

// The counts stand in the order CTS, DSR, RI, DCD. A bit tells only that a count differs, not by
// how much: DCD going from 9 to 11 sets the same single bit as one step would.
TEST(ModemLinesTest, ChangeBitsComeFromTheKernelsCounters) {
  const modem_lines::LineCounts before{3, 5, 7, 9};
  struct Row {
    modem_lines::LineCounts now;
    std::uint8_t bits;
  };
  const std::vector<Row> rows = {
      {{3, 5, 7, 9}, 0x00},
      {{4, 5, 7, 9}, modem::kDeltaCts},
      {{3, 6, 7, 9}, modem::kDeltaDsr},
      {{3, 5, 8, 9}, modem::kTrailingRi},
      {{3, 5, 7, 11}, modem::kDeltaDcd},
      {{4, 6, 8, 10}, 0x0F},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(modem_lines::changeBits(before, row.now), row.bits);
  }
}

// Only the two end states are compared, so a line that dropped and came back between reads leaves
// no trace. CTS, DSR and DCD report a change either way.
TEST(ModemLinesTest, WithoutCountersChangeBitsCompareWithThePreviousRead) {
  struct Row {
    int before;
    int now;
    std::uint8_t bits;
  };
  const std::vector<Row> rows = {
      {TIOCM_CAR, TIOCM_CAR, 0x00},
      {TIOCM_CAR, 0, modem::kDeltaDcd},
      {0, TIOCM_CAR, modem::kDeltaDcd},
      {TIOCM_DSR, 0, modem::kDeltaDsr},
      {0, TIOCM_CTS, modem::kDeltaCts},
      {0, TIOCM_RNG, 0x00},  // RI reports only its trailing edge
      {TIOCM_RNG, 0, modem::kTrailingRi},
      {TIOCM_DTR, 0, 0x00},  // outputs are no status
      {TIOCM_CAR | TIOCM_DSR | TIOCM_CTS | TIOCM_RNG, 0, 0x0F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.before) + " -> " + std::to_string(row.now));
    EXPECT_EQ(modem_lines::changeBits(row.before, row.now), row.bits);
  }
}

}  // namespace
}  // namespace voskelt::test
