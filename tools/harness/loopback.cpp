/*
 * Makes both ends of a TCP connection within one process, and reads or sets the socket options
 * that govern when its bytes and ACKs leave. A short-lived listener pairs the ends and is closed
 * by the time the connection is returned. The option calls work on a bare descriptor that stays
 * the caller's to close. Failures become std::system_error carrying errno, except in tcpSending,
 * which yields -1.
 */
#include "harness/loopback.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace voskelt::harness {

namespace {

[[noreturn]] void throwFailure(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int tcpOption(int fd, int option) {
  int value = 0;
  socklen_t size = sizeof value;
  return ::getsockopt(fd, IPPROTO_TCP, option, &value, &size) == 0 ? value : -1;
}

void setTcpOption(int fd, int option, int value, const char* what) {
  if (::setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value) != 0) throwFailure(what);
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
  // The port is still 0 at the bind, so the kernel picks a free one; getsockname writes it back
  // into the address that the connect and the name below use.
  if (listener.get() < 0 || ::bind(listener.get(), any, size) != 0 ||
      ::getsockname(listener.get(), any, &length) != 0 || ::listen(listener.get(), 1) != 0) {
    throwFailure("a loopback listener");
  }
  connection.caller.reset(::socket(any->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The listener's backlog lets the kernel complete this blocking connect before accept4 runs, so
  // one thread can play both sides.
  if (connection.caller.get() < 0 || ::connect(connection.caller.get(), any, size) != 0) {
    throwFailure("a loopback connection");
  }
  connection.door.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  // Non-blocking is set only after the connect, which could otherwise return early with
  // EINPROGRESS.
  if (connection.door.get() < 0 || ::fcntl(connection.caller.get(), F_SETFL, O_NONBLOCK) != 0) {
    throwFailure("a loopback connection");
  }
  connection.name = overIpv6 ? "[::1]:" + std::to_string(ntohs(ipv6.sin6_port))
                             : "127.0.0.1:" + std::to_string(ntohs(ipv4.sin_port));
  return connection;
}

TcpSending tcpSending(int fd) { return {tcpOption(fd, TCP_NODELAY), tcpOption(fd, TCP_CORK)}; }

void setTcpSending(int fd, TcpSending sending) {
  setTcpOption(fd, TCP_NODELAY, sending.noDelay, "TCP_NODELAY");
  // A failure here leaves TCP_NODELAY already changed.
  setTcpOption(fd, TCP_CORK, sending.cork, "TCP_CORK");
}

unsigned dataSegmentsOut(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) throwFailure("TCP_INFO");
  return info.tcpi_data_segs_out;
}

// Off, TCP_QUICKACK puts the socket in the delayed-ACK mode that a new
// connection otherwise leaves only after its first segments.
void delayAcks(int fd) { setTcpOption(fd, TCP_QUICKACK, 0, "TCP_QUICKACK"); }

}  // namespace voskelt::harness
