#pragma once

namespace voskelt {

namespace modem_lines {

// TIOCM_OUT1, TIOCM_OUT2 and TIOCM_LOOP: only <asm/termios.h> has them, and
// it clashes with <termios.h>; kernel_tty.cpp checks these against it.
inline constexpr int kOut1 = 0x2000;
inline constexpr int kOut2 = 0x4000;
inline constexpr int kLoop = 0x8000;

// The kernel's interrupt counters (TIOCGICOUNT) for the four input lines.
struct LineCounts {
  int cts = 0;
  int dsr = 0;
  int ri = 0;
  int dcd = 0;
};

}  // namespace modem_lines

// The calls that the line and the modem registers make on a tty device, so
// that tests can stand a driver with modem lines where a pseudo-terminal has
// none. Each returns 0 or the call's errno value.
class TtyDriver {
 public:
  virtual ~TtyDriver() = default;

  // Read and write, not as the controlling terminal, and non-blocking: the
  // open must not wait for carrier, and writes stay bounded. fd is -1 when
  // the open fails.
  virtual int open(const char* path, int& fd) = 0;
  virtual void close(int fd) = 0;
  // A second descriptor of the open line in `copy`, closed on exec.
  virtual int duplicate(int fd, int& copy) = 0;
  // TIOCMGET: the TIOCM_* bits of every line.
  virtual int modemLines(int fd, int& lines) = 0;
  // TIOCMBIS and TIOCMBIC: only the output lines given change.
  virtual int raiseLines(int fd, int lines) = 0;
  virtual int dropLines(int fd, int lines) = 0;
  // TIOCGICOUNT.
  virtual int lineCounts(int fd, modem_lines::LineCounts& counts) = 0;
  // TIOCOUTQ: bytes written and not yet sent.
  virtual int queuedOutput(int fd, int& bytes) = 0;
  // TIOCSERGETLSR: whether the transmitter has shifted out its last byte.
  virtual int transmitterEmpty(int fd, bool& empty) = 0;
};

// The kernel's tty drivers.
TtyDriver& kernelTtyDriver();

}  // namespace voskelt
