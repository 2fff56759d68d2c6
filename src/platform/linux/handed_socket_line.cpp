#include "platform/linux/handed_socket_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/linux/bounded_write.h"
#include "platform/linux/connection.h"

namespace voskelt {

LineFailure HandedSocketLine::write(std::string_view text) {
  if (gone_) return {};
  std::string blanked;
  if (text.find('\xFF') != std::string_view::npos) {
    blanked.assign(text);
    std::replace(blanked.begin(), blanked.end(), '\xFF', ' ');
    text = blanked;
  }
  return connection::handedWriteResult(
      fd_, bounded::writeAll({fd_, bounded::sendWithoutWaiting, false, nullptr}, text), gone_);
}

void HandedSocketLine::release() {
  if (owner_ == Owner::Door) static_cast<void>(::close(fd_));
}

std::unique_ptr<LineKind> HandedSocketLine::share() const {
  if (owner_ == Owner::Host) return std::make_unique<HandedSocketLine>(fd_, Owner::Host);
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  return std::make_unique<HandedSocketLine>(copy, Owner::Door);
}

// The bytes not yet taken by the peer; none to wait for once it has gone.
LineOutput HandedSocketLine::output(int& queued) {
  queued = 0;
  if (gone_ || connection::peerGone(fd_)) return LineOutput::Gone;
  if (::ioctl(fd_, SIOCOUTQ, &queued) != 0) return LineOutput::Sent;
  return queued > 0 ? LineOutput::Pending : LineOutput::Sent;
}

int HandedSocketLine::modemLines(int& /*lines*/) {
  return gone_ || connection::peerGone(fd_) ? EIO : ENOTTY;
}

int HandedSocketLine::lineCounts(modem_lines::LineCounts& /*counts*/) { return ENOTTY; }

}  // namespace voskelt
