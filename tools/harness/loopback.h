#pragma once

#include <string>

#include "harness/program.h"

namespace voskelt::harness {

// A loopback TCP connection, as a host has it with a telnet caller.
struct Connection {
  Fd door;           // the host hands this one over
  Fd caller;         // the caller's end, non-blocking
  std::string name;  // "127.0.0.1:PORT" or "[::1]:PORT"
};

// 127.0.0.1 or ::1.
enum class Loopback { Ipv4, Ipv6 };

// Throws std::system_error when no connection can be made.
Connection connectOverLoopback(Loopback family = Loopback::Ipv4);

// The two options of a TCP socket that decide when its bytes leave, as a
// host may set them on the socket it hands a door.
struct TcpSending {
  int noDelay = 0;  // TCP_NODELAY
  int cork = 0;     // TCP_CORK
  bool operator==(const TcpSending&) const = default;
};

// Both options as fd has them; -1 for one that cannot be read.
TcpSending tcpSending(int fd);
// Throws std::system_error when they cannot be set.
void setTcpSending(int fd, TcpSending sending);
// The segments with data that a TCP socket has sent (TCP_INFO's
// tcpi_data_segs_out); throws std::system_error when it cannot tell.
unsigned dataSegmentsOut(int fd);
// A reader that acknowledges late: each ACK waits for the delayed-ACK
// timer (about 40 ms) or for more data, as many clients' stacks do.
void delayAcks(int fd);

}  // namespace voskelt::harness
