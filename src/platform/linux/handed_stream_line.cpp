#include "platform/linux/handed_stream_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/bounded_write.h"
#include "platform/linux/connection.h"
#include "platform/linux/device_line.h"

namespace voskelt {

namespace {

enum class Stream { Terminal, HungUpTerminal, Pipe, Other };

Stream streamKind(int fd) {
  if (::isatty(fd) == 1) return Stream::Terminal;
  // A hung-up terminal answers every call but close and poll with EIO.
  const int failure = errno;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Stream::Other;
  if (S_ISCHR(info.st_mode) && failure == EIO) return Stream::HungUpTerminal;
  return S_ISFIFO(info.st_mode) ? Stream::Pipe : Stream::Other;
}

// ENXIO: a pipe without a reader, EIO: a terminal that has hung up.
bool goneAtOpen(int failure) { return failure == ENXIO || failure == EIO; }

LineFailure reopenFailure(int failure) {
  return {error::kDeviceUnavailable,
          std::string("standard output cannot be opened again: ") + std::strerror(failure)};
}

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
  const int failure = reopen();
  if (goneAtOpen(failure)) gone_ = true;
  if (failure == 0 || gone_) return {};
  return reopenFailure(failure);
}

LineFailure HandedStreamLine::setUpTerminal(std::uint32_t bitsPerSecond) {
  const int failure = reopen();
  if (failure != 0) {
    if (goneAtOpen(failure) || connection::farEndGone(fd_)) {
      gone_ = true;
      return {};
    }
    return reopenFailure(failure);
  }
  hostSettings_ = kernel::lineSettings(own_);
  LineFailure configured = setUpTty(own_, bitsPerSecond);
  if (configured.number != error::kNone && connection::farEndGone(own_)) {
    gone_ = true;
    return {};
  }
  return configured;
}

// /proc/self/fd/N opens the terminal or pipe itself, not the host's
// description of it.
int HandedStreamLine::reopen() {
  const std::string path = "/proc/self/fd/" + std::to_string(fd_);
  own_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return own_ < 0 ? errno : 0;
}

LineFailure HandedStreamLine::write(std::string_view text) {
  if (gone_) return {};
  return handedWriteResult(own_, bounded::writeAll({own_, ::write, false, &driver_}, text), gone_);
}

LineOutput HandedStreamLine::output(int& queued) {
  queued = 0;
  if (gone_) return LineOutput::Gone;
  return ttyOutput(driver_, own_, queued);
}

// As picocom does with its terminal: the settings come back once the
// queue has been drained.
void HandedStreamLine::release() {
  if (own_ < 0) return;
  if (hostSettings_) static_cast<void>(kernel::setLineSettings(own_, *hostSettings_));
  static_cast<void>(::close(own_));
  own_ = -1;
  hostSettings_.reset();
}

int HandedStreamLine::modemLines(int& /*lines*/) {
  return connection::farEndGone(fd_) ? EIO : ENOTTY;
}

int HandedStreamLine::lineCounts(modem_lines::LineCounts& /*counts*/) { return ENOTTY; }

}  // namespace voskelt
