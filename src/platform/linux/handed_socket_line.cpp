#include "platform/linux/handed_socket_line.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/linux/bounded_write.h"
#include "platform/linux/connection.h"
#include "platform/linux/device_line.h"
#include "platform/linux/handed_line.h"

namespace voskelt {

LineFailure HandedSocketLine::write(std::string_view text) {
  if (gone_) return {};
  std::string blanked;
  if (text.find('\xFF') != std::string_view::npos) {
    blanked.assign(text);
    std::replace(blanked.begin(), blanked.end(), '\xFF', ' ');
    text = blanked;
  }
  return handedWriteResult(
      fd_, bounded::writeAll({fd_, bounded::sendWithoutWaiting, false, nullptr}, text), gone_);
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

namespace {

// The peer's address family of a connected stream socket; otherwise
// nothing, and `shortfall` says what fd is.
std::optional<sa_family_t> streamPeerFamily(int fd, std::string& shortfall) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
    shortfall = descriptorDescription(fd);
    return std::nullopt;
  }
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    shortfall = "a socket, but not a stream socket";
    return std::nullopt;
  }
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    shortfall = "a stream socket with no peer";
    return std::nullopt;
  }
  return peer.ss_family;
}

}  // namespace

bool isConnectedStreamSocket(int fd, std::string& shortfall) {
  return streamPeerFamily(fd, shortfall).has_value();
}

bool isConnectedTcpSocket(int fd) {
  std::string shortfall;
  const std::optional<sa_family_t> family = streamPeerFamily(fd, shortfall);
  return family == AF_INET || family == AF_INET6;
}

}  // namespace voskelt
