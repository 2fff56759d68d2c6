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

Connection connectOverLoopback() {
  Connection connection;
  const Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* any = reinterpret_cast<sockaddr*>(&address);
  if (listener.get() < 0 || ::bind(listener.get(), any, sizeof address) != 0 ||
      ::getsockname(listener.get(), any, &length) != 0 || ::listen(listener.get(), 1) != 0) {
    throwFailure("a loopback listener");
  }
  connection.caller.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.caller.get() < 0 || ::connect(connection.caller.get(), any, sizeof address) != 0) {
    throwFailure("a loopback connection");
  }
  connection.door.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (connection.door.get() < 0 || ::fcntl(connection.caller.get(), F_SETFL, O_NONBLOCK) != 0) {
    throwFailure("a loopback connection");
  }
  connection.name = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  return connection;
}

TcpSending tcpSending(int fd) { return {tcpOption(fd, TCP_NODELAY), tcpOption(fd, TCP_CORK)}; }

void setTcpSending(int fd, TcpSending sending) {
  setTcpOption(fd, TCP_NODELAY, sending.noDelay, "TCP_NODELAY");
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
