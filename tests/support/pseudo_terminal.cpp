/*
 * Makes a pseudo-terminal pair for a test, reads what reaches its master side, and swaps
 * environment variables for the length of a scope. Both classes give back in their destructors
 * what they took: the master descriptor, or the variable's former value.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace voskelt::test {

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  std::array<char, 128> path{};
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, path.data(), path.size()) != 0) {
    // The destructor does not run when the constructor throws, so the descriptor is closed by
    // hand.
    if (master_ >= 0) ::close(master_);
    throw std::runtime_error("no pseudo-terminal");
  }
  slavePath_ = path.data();
}

PseudoTerminal::~PseudoTerminal() { closeMaster(); }

void PseudoTerminal::closeMaster() {
  if (master_ >= 0) ::close(master_);
  // The -1 makes a second call do nothing, so a test may hang up early and leave the destructor to
  // run.
  master_ = -1;
}

kernel::LineSettings PseudoTerminal::lineSettings() const {
  const std::optional<kernel::LineSettings> settings = kernel::lineSettings(master_);
  if (!settings) throw std::runtime_error("the line's settings cannot be read");
  return *settings;
}

std::string PseudoTerminal::readArrived(std::chrono::milliseconds quiet) {
  std::string arrived;
  std::array<char, 4096> buffer{};
  for (;;) {
    pollfd entry{master_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(quiet.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A hang-up with nothing left to read sets POLLHUP without POLLIN and ends here. The quiet
    // time starts afresh after each read.
    if (ready <= 0 || (entry.revents & POLLIN) == 0) return arrived;
    const ssize_t count = ::read(master_, buffer.data(), buffer.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // EIO: the slave side has closed and everything has been read.
    if (count <= 0) return arrived;
    arrived.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // The old value is copied first, because setenv and unsetenv may invalidate the pointer from
  // getenv.
  if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedVariable::~ScopedVariable() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace voskelt::test
