#include "platform/linux/handed_stream_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/bounded_write.h"
#include "platform/linux/connection.h"
#include "platform/linux/device_line.h"

namespace voskelt {

namespace {

enum class Stream { Terminal, HungUpTerminal, Pipe, Other };

Stream streamKind(int fd) {
  if (::isatty(fd) == 1) return Stream::Terminal;
  if (connection::isHungUpTerminal(fd)) return Stream::HungUpTerminal;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Stream::Other;
  return S_ISFIFO(info.st_mode) ? Stream::Pipe : Stream::Other;
}

// ENXIO: a pipe without a reader, EIO: a terminal that has hung up.
bool goneAtOpen(int failure) { return failure == ENXIO || failure == EIO; }

}  // namespace

LineFailure HandedStreamLine::setUp(std::uint32_t bitsPerSecond) {
  switch (streamKind(fd_)) {
    case Stream::Terminal:
      return setUpTerminal(bitsPerSecond);
    case Stream::HungUpTerminal:
      gone_ = true;
      return {};
    case Stream::Pipe:
      break;
    case Stream::Other:
      // Whatever the settings' call says of it: not a serial line.
      return setUpTty(fd_, bitsPerSecond);
  }
  if (goneAtOpen(reopen())) gone_ = true;
  return {};
}

LineFailure HandedStreamLine::setUpTerminal(std::uint32_t bitsPerSecond) {
  const int failure = reopen();
  if (failure != 0 && (goneAtOpen(failure) || connection::farEndGone(fd_))) {
    gone_ = true;
    return {};
  }
  hostSettings_ = kernel::lineSettings(line());
  LineFailure configured = setUpTty(line(), bitsPerSecond);
  if (configured.number != error::kNone && connection::farEndGone(line())) {
    gone_ = true;
    return {};
  }
  return configured;
}

// /proc/self/fd/N opens the terminal or pipe itself, not the host's
// description of it. Where that is refused (another user's terminal or
// pipe, no /proc, a terminal kept exclusive), the door writes through the
// host's description as it is, blocking or not.
int HandedStreamLine::reopen() {
  const std::string path = "/proc/self/fd/" + std::to_string(fd_);
  own_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own_ >= 0) return 0;
  const int failure = errno;
  const int flags = ::fcntl(fd_, F_GETFL);
  hostBlocking_ = flags >= 0 && (flags & O_NONBLOCK) == 0;
  return failure;
}

LineFailure HandedStreamLine::write(std::string_view text) {
  if (gone_) return {};
  const bool blocking = own_ < 0 && hostBlocking_;
  return connection::handedWriteResult(
      line(), bounded::writeAll({line(), ::write, blocking, &driver_}, text), gone_);
}

LineOutput HandedStreamLine::output(int& queued) {
  queued = 0;
  if (gone_) return LineOutput::Gone;
  return ttyOutput(driver_, line(), queued);
}

// As picocom does with its terminal: the settings come back once the
// queue has been drained. The host's own description is left open.
void HandedStreamLine::release() {
  if (hostSettings_) static_cast<void>(kernel::setLineSettings(line(), *hostSettings_));
  hostSettings_.reset();
  if (own_ < 0) return;
  static_cast<void>(::close(own_));
  own_ = -1;
}

int HandedStreamLine::modemLines(int& /*lines*/) {
  return connection::farEndGone(fd_) ? EIO : ENOTTY;
}

int HandedStreamLine::lineCounts(modem_lines::LineCounts& /*counts*/) { return ENOTTY; }

}  // namespace voskelt
