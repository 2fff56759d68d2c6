/*
 * Makes both ends of a TCP connection in one thread. The listener has to be listening before the
 * caller connects, and the caller's connect must not block, since the accept comes after it.
 */
#include "support/loopback.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace voskelt::test {

Connection connectOverLoopback() {
  Connection connection;
  const harness::Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Port 0 was bound, so the kernel picked a free one; this writes it into `address` for the
  // connect below.
  EXPECT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  EXPECT_EQ(::listen(listener.get(), 1), 0);
  connection.caller.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // Non-blocking: EINPROGRESS, done once the poll below sees room.
  static_cast<void>(
      ::connect(connection.caller.get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
  connection.door.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  EXPECT_GE(connection.door.get(), 0);
  pollfd connected{connection.caller.get(), POLLOUT, 0};
  EXPECT_EQ(::poll(&connected, 1, 1000), 1);
  return connection;
}

}  // namespace voskelt::test
