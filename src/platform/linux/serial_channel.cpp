#include "platform/linux/serial_channel.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/linux/kernel_tty.h"
#include "platform/linux/port_mapping.h"

namespace voskelt {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A stuck line gets this long on top of the time its bytes need at the rate.
constexpr milliseconds kTransferMargin{2000};
constexpr milliseconds kDrainPollInterval{10};

std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The rate is the text between ":" and the first ",".
std::optional<std::uint32_t> parseRate(std::string_view settings) {
  const std::size_t colon = settings.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view text = settings.substr(colon + 1);
  text = trimBlanks(text.substr(0, text.find(',')));
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint32_t rate = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), rate);
  if (status != std::errc{} || end != text.data() + text.size() || rate == 0) return std::nullopt;
  return rate;
}

ErrorNumber openFailure(int errorCode) {
  return errorCode == EACCES || errorCode == EPERM ? error::kPermissionDenied
                                                   : error::kDeviceUnavailable;
}

ErrorNumber settingsFailure(int errorCode) {
  return errorCode == EINVAL ? error::kIllegalFunctionCall : error::kDeviceUnavailable;
}

// Waits for room to write; false on a hang-up, an error or the deadline.
bool waitUntilWritable(int fd, SteadyClock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    if ((entry.revents & POLLOUT) != 0) return true;
  }
}

// Gone: the line hung up, so nothing queued can reach the caller any more.
enum class Output { Sent, Pending, Gone };

// `queued`: the bytes still in the queue.
Output outputState(TtyDriver& driver, int fd, int& queued) {
  queued = 0;
  if (const int failure = driver.queuedOutput(fd, queued); failure != 0) {
    return failure == ENOTTY || failure == EINVAL ? Output::Sent : Output::Gone;
  }
  if (queued > 0) return Output::Pending;
  // The queue can be empty while the UART still shifts out its last bytes;
  // drivers without the line status (ptys) refuse the ioctl.
  bool empty = true;
  if (driver.transmitterEmpty(fd, empty) == 0 && !empty) return Output::Pending;
  return Output::Sent;
}

}  // namespace

LinuxSerialChannel::~LinuxSerialChannel() {
  if (fd_ >= 0) static_cast<void>(LinuxSerialChannel::close());
}

ErrorNumber LinuxSerialChannel::failed(ErrorNumber number, std::string reason) {
  failureReason_ = std::move(reason);
  return number;
}

// Of the settings text only the port and the rate vary. The door always asks
// for ",N,8,1,CS,DS": 8N1 is what setRawLine sets, and CS and DS without a
// time wait for neither CTS nor DSR, so the line has no hardware flow
// control. The buffer length would size a buffer of the channel's own; writes
// go straight to the kernel's queue, so there is none.
ErrorNumber LinuxSerialChannel::open(std::string_view settings, int /*bufferLength*/) {
  // The door opens its line once; a second open would leak the first.
  if (fd_ >= 0) return failed(error::kIllegalFunctionCall, "the line is open already");
  const std::optional<std::string> device = portDevicePath(settings.substr(0, settings.find(':')));
  if (!device) return failed(error::kDeviceUnavailable, "the port name maps to no device");
  device_ = *device;
  const std::optional<std::uint32_t> rate = parseRate(settings);
  if (!rate) return failed(error::kIllegalFunctionCall, "the line rate is not a positive number");

  int fd = -1;
  if (const int failure = driver_.open(device->c_str(), fd); failure != 0) {
    return failed(openFailure(failure), std::strerror(failure));
  }
  fd_ = fd;
  bitsPerSecond_ = *rate;
  const ErrorNumber configured = configure(*rate);
  if (configured != error::kNone) {
    driver_.close(fd_);
    fd_ = -1;
  }
  return configured;
}

ErrorNumber LinuxSerialChannel::configure(std::uint32_t bitsPerSecond) {
  const int failure = kernel::setRawLine(fd_, bitsPerSecond);
  if (failure == 0) return error::kNone;
  if (failure == ENOTTY) return failed(error::kDeviceUnavailable, "not a serial line");
  return failed(settingsFailure(failure),
                std::string("the line settings were refused: ") + std::strerror(failure));
}

ErrorNumber LinuxSerialChannel::write(std::string_view text) {
  if (fd_ < 0) return failed(error::kDeviceIo, "the line is not open");
  const std::size_t length = text.size();
  // The clock is read only once the line stalls; a send that goes out at
  // once (the usual case) costs one write call and nothing more.
  std::optional<SteadyClock::time_point> deadline;
  while (!text.empty()) {
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return failed(error::kDeviceIo, std::strerror(errno));
    }
    if (!deadline) deadline = SteadyClock::now() + transferBudget(length);
    if (!waitUntilWritable(fd_, *deadline)) {
      return failed(error::kDeviceIo, "the line took no bytes in time, or hung up");
    }
  }
  return error::kNone;
}

// The door ends its lines with CR LF itself, so the channel's own line end
// is empty.
ErrorNumber LinuxSerialChannel::writeLine(std::string_view text) { return write(text); }

ErrorNumber LinuxSerialChannel::close() {
  if (fd_ < 0) return error::kNone;
  const ErrorNumber drained = drain();
  // The settings stay as the door left them: the host shares them.
  driver_.close(fd_);
  fd_ = -1;
  if (drained != error::kNone)
    return failed(drained, "the line did not send its last bytes in time");
  return error::kNone;
}

// tcdrain can wait forever on a stuck line; this gives up at a deadline.
// The deadline is set when output is first found pending, from what is
// queued then; a line that has sent everything (a pseudo-terminal always
// has) is closed without a clock read or a sleep.
ErrorNumber LinuxSerialChannel::drain() const {
  std::optional<SteadyClock::time_point> deadline;
  for (;;) {
    int queued = 0;
    switch (outputState(driver_, fd_, queued)) {
      // After a hang-up there is no one left to drain to; the carrier watch,
      // not the close, tells the sysop that the caller has gone.
      case Output::Sent:
      case Output::Gone:
        return error::kNone;
      case Output::Pending:
        break;
    }
    if (!deadline) {
      deadline =
          SteadyClock::now() + transferBudget(static_cast<std::size_t>(queued > 0 ? queued : 0));
    } else if (SteadyClock::now() >= *deadline) {
      return error::kDeviceIo;
    }
    std::this_thread::sleep_for(kDrainPollInterval);
  }
}

// Two nodes of one device (a pseudo-terminal's slave opened twice, a tty under
// another name) share its device number.
bool LinuxSerialChannel::isOpenOn(int fd) const {
  struct stat line {};
  struct stat other {};
  return fd_ >= 0 && ::fstat(fd_, &line) == 0 && ::fstat(fd, &other) == 0 &&
         S_ISCHR(line.st_mode) && S_ISCHR(other.st_mode) && line.st_rdev == other.st_rdev;
}

std::chrono::milliseconds LinuxSerialChannel::transferBudget(std::size_t bytes) const {
  // About ten bits a byte on the line: start, eight data bits, stop.
  const std::uint64_t lineMs = static_cast<std::uint64_t>(bytes) * 10U * 1000U / bitsPerSecond_;
  return milliseconds(static_cast<milliseconds::rep>(lineMs)) + kTransferMargin;
}

}  // namespace voskelt
