#pragma once

#include <string>

#include "harness/program.h"

namespace voskelt::harness {

// A loopback TCP connection, as a host has it with a telnet caller.
struct Connection {
  Fd door;           // the host hands this one over
  Fd caller;         // the caller's end, non-blocking
  std::string name;  // "127.0.0.1:PORT"
};

// Throws std::system_error when no connection can be made.
Connection connectOverLoopback();

}  // namespace voskelt::harness
