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

}  // namespace voskelt::harness
