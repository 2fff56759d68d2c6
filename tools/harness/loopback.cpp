#include "harness/loopback.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace voskelt::harness {

namespace {

[[noreturn]] void throwFailure(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Connection connectOverLoopback(Loopback family) {
  Connection connection;
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in6 ipv6{};
  ipv6.sin6_family = AF_INET6;
  ipv6.sin6_addr = in6addr_loopback;
  const bool overIpv6 = family == Loopback::Ipv6;
  auto* any = overIpv6 ? reinterpret_cast<sockaddr*>(&ipv6) : reinterpret_cast<sockaddr*>(&ipv4);
  const socklen_t size = overIpv6 ? sizeof ipv6 : sizeof ipv4;
  socklen_t length = size;
  const Fd listener(::socket(any->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0 || ::bind(listener.get(), any, size) != 0 ||
      ::getsockname(listener.get(), any, &length) != 0 || ::listen(listener.get(), 1) != 0) {
    throwFailure("a loopback listener");
  }
  connection.caller.reset(::socket(any->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.caller.get() < 0 || ::connect(connection.caller.get(), any, size) != 0) {
    throwFailure("a loopback connection");
  }
  connection.door.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (connection.door.get() < 0 || ::fcntl(connection.caller.get(), F_SETFL, O_NONBLOCK) != 0) {
    throwFailure("a loopback connection");
  }
  connection.name = overIpv6 ? "[::1]:" + std::to_string(ntohs(ipv6.sin6_port))
                             : "127.0.0.1:" + std::to_string(ntohs(ipv4.sin_port));
  return connection;
}

}  // namespace voskelt::harness
