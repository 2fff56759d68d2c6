/*
 * Opens a pseudo-terminal and reads what arrives at its master, at once or at a set pace. The
 * master is non-blocking, so readers drain it with read and wait in poll. The class owns the
 * master and at most one held slave, and closes both.
 */
#include "harness/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace voskelt::harness {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// Expects a non-blocking descriptor; on a blocking one the loop would hang once the data ran out.
// Bytes read before the end or an error are kept in `into`.
ReadEnd readAvailable(int fd, std::string& into) {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return ReadEnd::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadEnd::MoreLater;
    // Linux reports EIO on a master whose slave sides have all closed, so an error counts as the
    // end.
    return ReadEnd::Closed;
  }
}

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  std::array<char, 128> path{};
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, path.data(), path.size()) != 0) {
    // Saved before close can change errno. The destructor does not run when a constructor throws,
    // so the master is closed here.
    const int code = errno;
    if (master_ >= 0) ::close(master_);
    throw std::system_error(code, std::generic_category(), "no pseudo-terminal");
  }
  slavePath_ = path.data();
}

PseudoTerminal::~PseudoTerminal() {
  if (slave_ >= 0) ::close(slave_);
  closeMaster();
}

void PseudoTerminal::closeMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

// The returned descriptor still belongs to this object: callers must not close it, and a second
// call closes it before opening anew.
int PseudoTerminal::holdSlave(SlaveMode mode, bool nonBlocking) {
  if (slave_ >= 0) ::close(slave_);
  slave_ =
      ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
  if (slave_ < 0) throwErrno("open " + slavePath_);
  if (mode == SlaveMode::Raw) {
    termios settings{};
    if (::tcgetattr(slave_, &settings) != 0) throwErrno("tcgetattr " + slavePath_);
    ::cfmakeraw(&settings);
    // cfmakeraw leaves CLOCAL as it was, so it is set separately.
    settings.c_cflag |= CLOCAL;
    if (::tcsetattr(slave_, TCSANOW, &settings) != 0) throwErrno("tcsetattr " + slavePath_);
  }
  return slave_;
}

void PseudoTerminal::setHangUpOnClose() const {
  termios settings{};
  // Goes through the master, which shares the slave's settings, so no slave need be open.
  if (::tcgetattr(master_, &settings) != 0) throwErrno("tcgetattr " + slavePath_);
  settings.c_cflag |= HUPCL;
  if (::tcsetattr(master_, TCSANOW, &settings) != 0) throwErrno("tcsetattr " + slavePath_);
}

kernel::LineSettings PseudoTerminal::lineSettings() const {
  const std::optional<kernel::LineSettings> settings = kernel::lineSettings(master_);
  if (!settings) throwErrno("the settings of " + slavePath_);
  return *settings;
}

// The quiet time restarts after each batch, so steady output keeps this reading.
std::string PseudoTerminal::readArrived(std::chrono::milliseconds quiet) {
  std::string arrived;
  for (;;) {
    pollfd entry{master_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(quiet.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (entry.revents & POLLIN) == 0) return arrived;
    // Closed: the slave side has closed and everything has been read.
    if (readAvailable(master_, arrived) == ReadEnd::Closed) return arrived;
  }
}

std::string PseudoTerminal::readSlowly(int bytesPerSecond, const std::atomic<bool>& hurry) {
  using SteadyClock = std::chrono::steady_clock;
  // At 1000 bytes per second this is 1 ms. The rate must not be zero.
  const auto perByte =
      std::chrono::duration_cast<SteadyClock::duration>(std::chrono::seconds(1)) / bytesPerSecond;
  std::string arrived;
  // The pace is kept against the clock, so that a reader held up for a
  // moment catches up and the average holds.
  SteadyClock::time_point next = SteadyClock::now();
  while (!hurry) {
    std::this_thread::sleep_until(next);
    char byte = 0;
    const ssize_t n = ::read(master_, &byte, 1);
    if (n == 1) {
      arrived.push_back(byte);
      // Advances from the due time, not from now: after a 5 ms delay at 1 ms per byte, the overdue
      // sleeps return at once until the pace is regained.
      next += perByte;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return arrived;
    pollfd entry{master_, POLLIN, 0};
    ::poll(&entry, 1, 10);
    // Waiting for bytes is no reason to take the next ones faster.
    next = SteadyClock::now();
  }
  // Once hurried, the rest is taken without pacing.
  return arrived + readArrived();
}

}  // namespace voskelt::harness
