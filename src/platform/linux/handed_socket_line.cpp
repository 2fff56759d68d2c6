/*
 * Sends the caller's text over a socket the host handed over, and checks whether a descriptor can
 * serve as such a line. A write that finds the far end gone sets gone_; later writes then succeed
 * without sending, and output() and modemLines() report the loss. Those two also test the peer
 * afresh on each call, but leave gone_ as it is.
 */
#include "platform/linux/handed_socket_line.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/linux/bounded_write.h"
#include "platform/linux/connection.h"
#include "platform/linux/device_line.h"
#include "platform/linux/handed_line.h"

namespace voskelt {

LineFailure HandedSocketLine::write(std::string_view text) {
  if (gone_) return {};
  // Declared outside the branch because `text` may point into it until the send is over.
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

bool isConnectedStreamSocket(int fd, std::string& shortfall) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
    shortfall = descriptorDescription(fd);
    return false;
  }
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    shortfall = "a socket, but not a stream socket";
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  // A listening or unconnected socket passes the type check too; only the missing peer tells it
  // apart.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    shortfall = "a stream socket with no peer";
    return false;
  }
  return true;
}

}  // namespace voskelt
