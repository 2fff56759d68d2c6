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

}  // namespace voskelt::harness
