/*
 * Tells what an inherited descriptor refers to, as yes-or-no checks and as phrases for messages.
 * Both socket checks go through streamPeerFamily, which tests for a socket, then stream type, then
 * a peer, and stops at the first that fails with the reason in `shortfall`. For a descriptor that
 * is no socket, that reason is the text of descriptorDescription, which joins the path from /proc
 * with the kind from fstat. No state is kept between calls, and the descriptor is left open and
 * unchanged.
 */
#include "platform/linux/handed_descriptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

namespace voskelt {

namespace {

// The path the descriptor was opened by; empty where /proc does not say.
std::string openedPath(int fd) {
  std::array<char, 4096> path{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // Pipes and sockets have links such as "pipe:[4711]", which the leading-slash test turns into an
  // empty path. readlink adds no terminator, so the returned length ends the string.
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size() - 1);
  if (length <= 0 || path[0] != '/') return {};
  return {path.data(), static_cast<std::size_t>(length)};
}

std::string_view kindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "of no kind the door knows";
}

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
  // A listening or not yet connected stream socket passes the type check and fails here.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    shortfall = "a stream socket with no peer";
    return std::nullopt;
  }
  return peer.ss_family;
}

}  // namespace

std::string descriptorDescription(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return "closed";
  std::string kind(kindOf(info.st_mode));
  // To fstat a terminal is a character device, so this comes after kindOf to replace the broader
  // word.
  if (::isatty(fd) == 1) kind = "a terminal";
  const std::string path = openedPath(fd);
  return path.empty() ? kind : path + ", " + kind;
}

std::string peerAddress(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (peer.ss_family == AF_INET) {
    sockaddr_in ip{};
    std::memcpy(&ip, &peer, sizeof ip);
    if (::inet_ntop(AF_INET, &ip.sin_addr, text.data(), text.size()) == nullptr) return {};
    return std::string(text.data()) + " port " + std::to_string(ntohs(ip.sin_port));
  }
  if (peer.ss_family == AF_INET6) {
    sockaddr_in6 ip{};
    std::memcpy(&ip, &peer, sizeof ip);
    if (::inet_ntop(AF_INET6, &ip.sin6_addr, text.data(), text.size()) == nullptr) return {};
    return std::string(text.data()) + " port " + std::to_string(ntohs(ip.sin6_port));
  }
  if (peer.ss_family == AF_UNIX) {
    sockaddr_un local{};
    std::memcpy(&local, &peer, sizeof local);
    // A peer bound to no name reports only the family's length, so `named` is 0; an abstract name
    // starts with a zero byte, where strnlen stops. Both come out as "a local socket".
    const std::size_t named =
        length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
    const std::string path(local.sun_path, ::strnlen(local.sun_path, named));
    return path.empty() ? "a local socket" : path;
  }
  return {};
}

bool isConnectedStreamSocket(int fd, std::string& shortfall) {
  return streamPeerFamily(fd, shortfall).has_value();
}

bool isConnectedTcpSocket(int fd) {
  std::string shortfall;
  const std::optional<sa_family_t> family = streamPeerFamily(fd, shortfall);
  // An empty optional equals neither family, so a failed check gives false.
  return family == AF_INET || family == AF_INET6;
}

}  // namespace voskelt
