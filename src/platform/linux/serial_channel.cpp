#include "platform/linux/serial_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/linux/connection.h"
#include "platform/linux/kernel_tty.h"
#include "platform/linux/port_mapping.h"

namespace voskelt {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A line that has taken no byte for this long is stuck; one that keeps
// taking bytes, however slowly, is never cut off.
constexpr milliseconds kStallLimit{2000};
constexpr milliseconds kDrainPollInterval{10};
// A tty reports room to write only once fewer than 256 bytes are queued:
// at 300 bps a full queue takes minutes to get there. While a write waits,
// the queue is read this often to see bytes go out.
constexpr milliseconds kQueueCheckInterval{100};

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

// The bytes written and not yet sent; nothing where the driver cannot tell.
std::optional<int> queuedBytes(TtyDriver& driver, int fd) {
  int queued = 0;
  if (driver.queuedOutput(fd, queued) != 0) return std::nullopt;
  return queued;
}

// The deadline of a line that has stopped taking bytes, moved on each time
// its output queue is found shorter than before.
class StallWatch {
 public:
  explicit StallWatch(std::optional<int> queued)
      : queued_(queued), deadline_(SteadyClock::now() + kStallLimit) {}

  // False once the line has taken nothing for the stall limit.
  bool moving(std::optional<int> queued) {
    const SteadyClock::time_point now = SteadyClock::now();
    if (queued && queued_ && *queued < *queued_) deadline_ = now + kStallLimit;
    if (queued) queued_ = queued;
    return now < deadline_;
  }

  [[nodiscard]] milliseconds left() const {
    return std::chrono::ceil<milliseconds>(deadline_ - SteadyClock::now());
  }

 private:
  std::optional<int> queued_;
  SteadyClock::time_point deadline_;
};

// Waits for room to write; false on a hang-up, an error or a stall.
bool waitUntilWritable(TtyDriver& driver, int fd, StallWatch& stall) {
  for (;;) {
    const milliseconds wait = std::clamp(stall.left(), milliseconds(0), kQueueCheckInterval);
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) {
      if (!stall.moving(queuedBytes(driver, fd))) return false;
      continue;
    }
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
  const std::optional<std::string> device =
      mapping_.portDevicePath(settings.substr(0, settings.find(':')));
  if (!device) return failed(error::kDeviceUnavailable, "the port name maps to no device");
  device_ = *device == kStandardOutputDevice ? "standard output" : *device;
  const std::optional<std::uint32_t> rate = parseRate(settings);
  if (!rate) return failed(error::kIllegalFunctionCall, "the line rate is not a positive number");

  int fd = -1;
  if (*device == kStandardOutputDevice) {
    fd = standardOutput_;
    onStandardOutput_ = true;
  } else if (const int failure = driver_.open(device->c_str(), fd); failure != 0) {
    return failed(openFailure(failure), std::strerror(failure));
  }
  fd_ = fd;
  // A pipe or a socket from the host is written as it is.
  ErrorNumber configured =
      onStandardOutput_ && connection::isPipeOrSocket(fd_) ? error::kNone : configure(*rate);
  if (configured == error::kNone && onStandardOutput_) configured = makeNonBlocking();
  if (configured != error::kNone) release();
  return configured;
}

// The writes and the drain are bounded only on a descriptor that does not
// block; the host's flags come back at the close.
ErrorNumber LinuxSerialChannel::makeNonBlocking() {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ((flags & O_NONBLOCK) == 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0)) {
    return failed(
        error::kDeviceUnavailable,
        std::string("standard output cannot be made non-blocking: ") + std::strerror(errno));
  }
  if ((flags & O_NONBLOCK) == 0) hostFlags_ = flags;
  return error::kNone;
}

void LinuxSerialChannel::release() {
  if (onStandardOutput_) {
    if (hostFlags_) ::fcntl(fd_, F_SETFL, *hostFlags_);
  } else {
    driver_.close(fd_);
  }
  fd_ = -1;
  onStandardOutput_ = false;
  hostFlags_.reset();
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
  // The clock is read only once the line stalls; a send that goes out at
  // once (the usual case) costs one write call and nothing more. Every byte
  // the line takes starts the stall limit again.
  std::optional<StallWatch> stall;
  while (!text.empty()) {
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      stall.reset();
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return failed(error::kDeviceIo, std::strerror(errno));
    }
    if (!stall) stall.emplace(queuedBytes(driver_, fd_));
    if (!waitUntilWritable(driver_, fd_, *stall)) {
      return failed(error::kDeviceIo, "the line took no byte for about two seconds, or hung up");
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
  release();
  if (drained != error::kNone)
    return failed(drained, "the line sent none of its last bytes for about two seconds");
  return error::kNone;
}

// tcdrain can wait forever on a stuck line; this gives up once the queue
// has not gone down for the stall limit. The clock is first read when
// output is found pending; a line that has sent everything (a
// pseudo-terminal always has) is closed without a clock read or a sleep.
ErrorNumber LinuxSerialChannel::drain() const {
  std::optional<StallWatch> stall;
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
    if (!stall) {
      stall.emplace(queued);
    } else if (!stall->moving(queued)) {
      return error::kDeviceIo;
    }
    std::this_thread::sleep_for(kDrainPollInterval);
  }
}

// Two nodes of one device (a pseudo-terminal's slave opened twice, a tty under
// another name) share its device number; two descriptors of one pipe or
// socket its inode.
bool LinuxSerialChannel::isOpenOn(int fd) const {
  struct stat line {};
  struct stat other {};
  if (fd_ < 0 || ::fstat(fd_, &line) != 0 || ::fstat(fd, &other) != 0) return false;
  if (S_ISCHR(line.st_mode) || S_ISCHR(other.st_mode)) {
    return S_ISCHR(line.st_mode) && S_ISCHR(other.st_mode) && line.st_rdev == other.st_rdev;
  }
  return line.st_dev == other.st_dev && line.st_ino == other.st_ino;
}

}  // namespace voskelt
