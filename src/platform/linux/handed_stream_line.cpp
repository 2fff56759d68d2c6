#include "platform/linux/handed_stream_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/bounded_write.h"
#include "platform/linux/connection.h"
#include "platform/linux/device_line.h"

namespace voskelt {

LineFailure HandedStreamLine::setUp(std::uint32_t bitsPerSecond) {
  // A pipe or a socket from the host is written as it is.
  if (!connection::isPipeOrSocket(fd_)) {
    LineFailure configured = setUpTty(fd_, bitsPerSecond);
    if (configured.number != error::kNone) return configured;
  }
  return makeNonBlocking();
}

// The writes and the drain are bounded only on a descriptor that does not
// block; the host's flags come back at the release.
LineFailure HandedStreamLine::makeNonBlocking() {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ((flags & O_NONBLOCK) == 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0)) {
    return {error::kDeviceUnavailable,
            std::string("standard output cannot be made non-blocking: ") + std::strerror(errno)};
  }
  if ((flags & O_NONBLOCK) == 0) hostFlags_ = flags;
  return {};
}

LineFailure HandedStreamLine::write(std::string_view text) {
  const bounded::Outcome outcome = bounded::writeAll({fd_, ::write, false, &driver_}, text);
  if (outcome.written == bounded::Written::All) return {};
  return writeFailure(outcome.failure);
}

LineOutput HandedStreamLine::output(int& queued) { return ttyOutput(driver_, fd_, queued); }

void HandedStreamLine::release() {
  if (hostFlags_) ::fcntl(fd_, F_SETFL, *hostFlags_);
  hostFlags_.reset();
}

int HandedStreamLine::modemLines(int& /*lines*/) {
  return connection::farEndGone(fd_) ? EIO : ENOTTY;
}

int HandedStreamLine::lineCounts(modem_lines::LineCounts& /*counts*/) { return ENOTTY; }

}  // namespace voskelt
