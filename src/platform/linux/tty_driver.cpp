/*
 * Passes each line operation straight to one system call, holding no state of its own; results
 * come back through reference parameters and failures as errno values.
 */
#include "platform/linux/tty_driver.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace voskelt {

namespace {

// Fits only calls that return 0 on success; open and fcntl return a descriptor, which may be
// positive, so they test for >= 0 themselves.
int result(int returned) { return returned == 0 ? 0 : errno; }

class KernelTtyDriver : public TtyDriver {
 public:
  int open(const char* path, int& fd) override {
    fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 ? 0 : errno;
  }

  void close(int fd) override { ::close(fd); }

  int duplicate(int fd, int& copy) override {
    copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? 0 : errno;
  }

  int modemLines(int fd, int& lines) override { return result(::ioctl(fd, TIOCMGET, &lines)); }

  int raiseLines(int fd, int lines) override { return result(::ioctl(fd, TIOCMBIS, &lines)); }

  int dropLines(int fd, int lines) override { return result(::ioctl(fd, TIOCMBIC, &lines)); }

  int lineCounts(int fd, modem_lines::LineCounts& counts) override {
    serial_icounter_struct counters{};
    if (::ioctl(fd, TIOCGICOUNT, &counters) != 0) return errno;
    // Filled by position, so the order must stay that of LineCounts' fields, with ring (rng)
    // before carrier (dcd).
    counts = {counters.cts, counters.dsr, counters.rng, counters.dcd};
    return 0;
  }

  int queuedOutput(int fd, int& bytes) override { return result(::ioctl(fd, TIOCOUTQ, &bytes)); }

  int transmitterEmpty(int fd, bool& empty) override {
    unsigned int lineStatus = 0;
    // On failure `empty` keeps its old value, so callers must check the returned errno first.
    if (::ioctl(fd, TIOCSERGETLSR, &lineStatus) != 0) return errno;
    empty = (lineStatus & TIOCSER_TEMT) != 0;
    return 0;
  }
};

}  // namespace

TtyDriver& kernelTtyDriver() {
  static KernelTtyDriver driver;
  return driver;
}

}  // namespace voskelt
