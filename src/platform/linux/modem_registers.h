#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/linux/line_kind.h"
#include "platform/linux/port_mapping.h"
#include "platform/linux/serial_channel.h"
#include "platform/linux/tty_driver.h"
#include "platform/modem_registers.h"

namespace voskelt {

// Translation between the kernel's modem-line bits (TIOCM_*) and the 8250's
// register bits.
namespace modem_lines {

// Status bits 4-7 (CTS, DSR, RI, DCD) of the lines.
std::uint8_t statusBits(int lines);
// Status bits 0-3 from the counters: a line whose count moved has changed;
// the RI count moves on the trailing edge.
std::uint8_t changeBits(const LineCounts& before, const LineCounts& now);
// Status bits 0-3 where the driver keeps no counters: against the lines of
// the previous read.
std::uint8_t changeBits(int linesBefore, int linesNow);
// Control bits 0-4 (DTR, RTS, OUT1, OUT2, loop-back) of the lines, and back.
std::uint8_t controlBits(int lines);
int controlLines(std::uint8_t control);

}  // namespace modem_lines

// The UART registers of COM1 (0x3F8-0x3FF) and COM2 (0x2F8-0x2FF), played
// on the line that the port maps to (line_kind.h) through its modem lines. A
// line without them (a pseudo-terminal, standard output) keeps the control
// byte for itself, and its carrier is the line itself.
class LinuxModemRegisters : public ModemRegisters {
 public:
  explicit LinuxModemRegisters(TtyDriver& driver = kernelTtyDriver(),
                               int standardOutput = STDOUT_FILENO,
                               const PortMapping& mapping = configuredPortMapping())
      : driver_(driver), standardOutput_(standardOutput), mapping_(mapping) {}
  LinuxModemRegisters(const LinuxModemRegisters&) = delete;
  LinuxModemRegisters& operator=(const LinuxModemRegisters&) = delete;
  ~LinuxModemRegisters() override;

  std::uint8_t readPortByte(int address) override;
  void writePortByte(int address, std::uint8_t value) override;

  // The registers play a port on the channel's line while it is open there,
  // so that the line is opened once; a port the channel has not opened
  // (a local login, a failure before the open) they open themselves.
  void shareLinesOf(const LinuxSerialChannel& channel) { channel_ = &channel; }

 private:
  // What one TIOCMGET answered: the lines, or the call's errno value.
  struct LineReading {
    int failure = 0;
    int lines = 0;
  };

  // The registers' share of the line, which outlives the serial channel's
  // close, so that DTR can be raised after it.
  struct Port {
    std::unique_ptr<LineKind> line;
    std::optional<modem_lines::LineCounts> counts;
    std::optional<int> lines;
    // The control byte of a line without modem lines (a pseudo-terminal,
    // standard output).
    std::uint8_t shadowControl = modem::kDtr | modem::kRts | modem::kOut2;
    // A control read's answer, for a control write that comes right after it.
    std::optional<LineReading> controlRead;
  };

  // COM1 or COM2, shared or opened on first use; null when its device
  // cannot be opened.
  Port* openPort(int number);
  LineReading readLines(const Port& port);
  std::uint8_t readStatus(Port& port);
  std::uint8_t readControl(Port& port);
  void writeControl(Port& port, std::uint8_t value);

  TtyDriver& driver_;
  int standardOutput_;
  const PortMapping& mapping_;
  const LinuxSerialChannel* channel_ = nullptr;
  std::array<Port, 2> ports_;
};

}  // namespace voskelt
