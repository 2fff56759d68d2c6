#include "platform/linux/modem_registers.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <string>

#include "platform/linux/line_opening.h"
#include "platform/linux/port_mapping.h"

namespace voskelt {

namespace modem_lines {

namespace {
struct BitPair {
  int line;
  std::uint8_t bit;
};
constexpr BitPair kStatusPairs[] = {{TIOCM_CTS, modem::kCts},
                                    {TIOCM_DSR, modem::kDsr},
                                    {TIOCM_RNG, modem::kRi},
                                    {TIOCM_CAR, modem::kDcd}};
constexpr BitPair kControlPairs[] = {{TIOCM_DTR, modem::kDtr},
                                     {TIOCM_RTS, modem::kRts},
                                     {kOut1, modem::kOut1},
                                     {kOut2, modem::kOut2},
                                     {kLoop, modem::kLoop}};

template <std::size_t N>
std::uint8_t bitsOf(int lines, const BitPair (&pairs)[N]) {
  std::uint8_t bits = 0;
  for (const BitPair& pair : pairs) {
    if ((lines & pair.line) != 0) bits |= pair.bit;
  }
  return bits;
}
}  // namespace

std::uint8_t statusBits(int lines) { return bitsOf(lines, kStatusPairs); }

std::uint8_t changeBits(const LineCounts& before, const LineCounts& now) {
  std::uint8_t bits = 0;
  if (now.cts != before.cts) bits |= modem::kDeltaCts;
  if (now.dsr != before.dsr) bits |= modem::kDeltaDsr;
  if (now.ri != before.ri) bits |= modem::kTrailingRi;
  if (now.dcd != before.dcd) bits |= modem::kDeltaDcd;
  return bits;
}

std::uint8_t changeBits(int linesBefore, int linesNow) {
  const int changed = linesBefore ^ linesNow;
  std::uint8_t bits = 0;
  if ((changed & TIOCM_CTS) != 0) bits |= modem::kDeltaCts;
  if ((changed & TIOCM_DSR) != 0) bits |= modem::kDeltaDsr;
  if ((linesBefore & TIOCM_RNG) != 0 && (linesNow & TIOCM_RNG) == 0) bits |= modem::kTrailingRi;
  if ((changed & TIOCM_CAR) != 0) bits |= modem::kDeltaDcd;
  return bits;
}

std::uint8_t controlBits(int lines) { return bitsOf(lines, kControlPairs); }

int controlLines(std::uint8_t control) {
  int lines = 0;
  for (const BitPair& pair : kControlPairs) {
    if ((control & pair.bit) != 0) lines |= pair.line;
  }
  return lines;
}

}  // namespace modem_lines

namespace {

// An empty port's data lines float high on a PC.
constexpr std::uint8_t kNoPort = 0xFF;
constexpr std::uint8_t kLineLost = 0x00;
constexpr std::uint8_t kLineUp = modem::kDcd | modem::kDsr | modem::kCts;

// ENOTTY (EINVAL on older kernels): a line without modem lines, such as a
// pseudo-terminal or a socket.
bool hasNoModemLines(int errorCode) { return errorCode == ENOTTY || errorCode == EINVAL; }

}  // namespace

LinuxModemRegisters::~LinuxModemRegisters() {
  for (Port& port : ports_) {
    if (port.line) port.line->release();
  }
}

LinuxModemRegisters::Port* LinuxModemRegisters::openPort(int number) {
  Port& port = ports_.at(static_cast<std::size_t>(number - 1));
  if (!port.line && channel_ != nullptr) port.line = channel_->shareLine(number);
  if (!port.line) {
    int failure = 0;
    port.line = openLineKind(mapping_.comDevicePath(number), driver_,
                             mapping_.handedDescriptor(standardOutput_), failure);
  }
  return port.line ? &port : nullptr;
}

std::uint8_t LinuxModemRegisters::readPortByte(int address) {
  const std::optional<UartRegister> uart = uartRegister(address);
  if (!uart) return kNoPort;
  if (uart->offset != kModemStatusOffset && uart->offset != kModemControlOffset) return kNoPort;
  Port* port = openPort(uart->port);
  if (port == nullptr) return kNoPort;
  // Only the write straight after a control read takes its answer.
  port->controlRead.reset();
  return uart->offset == kModemStatusOffset ? readStatus(*port) : readControl(*port);
}

void LinuxModemRegisters::writePortByte(int address, std::uint8_t value) {
  const std::optional<UartRegister> uart = uartRegister(address);
  if (!uart || uart->offset != kModemControlOffset) return;
  if (Port* port = openPort(uart->port)) writeControl(*port, value);
}

LinuxModemRegisters::LineReading LinuxModemRegisters::readLines(const Port& port) {
  LineReading reading;
  reading.failure = port.line->modemLines(reading.lines);
  return reading;
}

// Every status read asks the driver: only a new TIOCMGET sees a carrier that
// dropped since the last one, as an 8250 counts changes only while its
// modem-status interrupt is on. The refused ioctl is also the cheapest test
// of a pseudo-terminal's hang-up.
std::uint8_t LinuxModemRegisters::readStatus(Port& port) {
  const LineReading reading = readLines(port);
  if (reading.failure != 0) {
    // Without modem lines, the carrier is the connection itself: a line that
    // hung up answers every ioctl with EIO instead of ENOTTY.
    return hasNoModemLines(reading.failure) ? kLineUp : kLineLost;
  }
  const int lines = reading.lines;
  std::uint8_t status = modem_lines::statusBits(lines);
  modem_lines::LineCounts now;
  if (port.line->lineCounts(now) == 0) {
    if (port.counts) status |= modem_lines::changeBits(*port.counts, now);
    port.counts = now;
  } else if (port.lines) {
    status |= modem_lines::changeBits(*port.lines, lines);
  }
  port.lines = lines;
  return status;
}

std::uint8_t LinuxModemRegisters::readControl(Port& port) {
  const LineReading reading = readLines(port);
  port.controlRead = reading;
  if (reading.failure != 0) {
    return hasNoModemLines(reading.failure) ? port.shadowControl : kLineLost;
  }
  return modem_lines::controlBits(reading.lines);
}

// The control lines are the door's own outputs: right after a control read
// only a hang-up changes them, and after one every call fails, so a write
// that follows the read works from its answer instead of asking again.
void LinuxModemRegisters::writeControl(Port& port, std::uint8_t value) {
  const LineReading reading = port.controlRead ? *port.controlRead : readLines(port);
  port.controlRead.reset();
  if (reading.failure != 0) {
    if (hasNoModemLines(reading.failure)) port.shadowControl = value;
    return;
  }
  const int wanted = modem_lines::controlLines(value);
  const int current = reading.lines & modem_lines::controlLines(0xFF);
  // Our own open raised DTR already, so even a write that changes nothing
  // must keep our close from dropping it.
  if ((wanted & TIOCM_DTR) != 0) port.line->keepDtrOnClose();
  // TIOCMSET would clear every line it is not given; change only these.
  const int raise = wanted & ~current;
  const int drop = current & ~wanted;
  if (raise != 0) port.line->raiseLines(raise);
  if (drop != 0) port.line->dropLines(drop);
}

}  // namespace voskelt
