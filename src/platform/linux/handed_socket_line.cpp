#include "platform/linux/handed_socket_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/linux/bounded_write.h"
#include "platform/linux/connection.h"
#include "platform/linux/handed_descriptor.h"

namespace voskelt {

LineFailure HandedSocketLine::setUp(std::uint32_t /*bitsPerSecond*/) {
  tcp_ = isConnectedTcpSocket(fd_);
  return {};
}

LineFailure HandedSocketLine::write(std::string_view text) {
  if (gone_) return {};
  std::string blanked;
  if (text.find('\xFF') != std::string_view::npos) {
    blanked.assign(text);
    std::replace(blanked.begin(), blanked.end(), '\xFF', ' ');
    text = blanked;
  }
  const bounded::Target target{fd_, tcp_ ? bounded::sendWithMore : bounded::sendWithoutWaiting,
                               false, nullptr};
  return connection::handedWriteResult(fd_, bounded::writeAll(target, text), gone_);
}

// Clearing TCP_CORK sends what is queued, whether or not it was set: the
// cork of a host that had set one is given back at once.
void HandedSocketLine::push() {
  if (!tcp_) return;
  int corked = 0;
  socklen_t size = sizeof corked;
  if (::getsockopt(fd_, IPPROTO_TCP, TCP_CORK, &corked, &size) != 0) return;
  const int off = 0;
  static_cast<void>(::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &off, sizeof off));
  if (corked != 0) static_cast<void>(::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &corked, size));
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
  // Without a count there is nothing to wait on, so a refused ioctl passes for Sent.
  if (::ioctl(fd_, SIOCOUTQ, &queued) != 0) return LineOutput::Sent;
  return queued > 0 ? LineOutput::Pending : LineOutput::Sent;
}

int HandedSocketLine::modemLines(int& /*lines*/) {
  // ENOTTY says that a socket has no modem lines, EIO that the connection is lost; `lines` stays
  // untouched either way.
  return gone_ || connection::peerGone(fd_) ? EIO : ENOTTY;
}

int HandedSocketLine::lineCounts(modem_lines::LineCounts& /*counts*/) { return ENOTTY; }

}  // namespace voskelt
