#pragma once

#include "harness/program.h"

namespace voskelt::test {

// A loopback TCP connection, as a host holds a caller's.
struct Connection {
  harness::Fd door;    // the host hands this one over
  harness::Fd caller;  // the caller's end, non-blocking
};

Connection connectOverLoopback();

}  // namespace voskelt::test
