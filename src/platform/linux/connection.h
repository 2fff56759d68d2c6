#pragma once

#include "platform/linux/bounded_write.h"
#include "platform/linux/line_kind.h"

namespace voskelt::connection {

// A descriptor that the host handed the door as the caller's line rather
// than a device that the door opened. Each test is one poll that does not
// wait.

// Whether fd is a terminal that has hung up: it answers every call but
// close and poll with EIO, isatty's too.
[[nodiscard]] bool isHungUpTerminal(int fd);

// Whether a terminal has hung up or a pipe has lost its last reader.
[[nodiscard]] bool farEndGone(int fd);

// Whether a socket's peer has closed or reset it. A TCP peer's close shows
// as POLLRDHUP, not POLLHUP, until a write has failed.
[[nodiscard]] bool peerGone(int fd);

// Whether the errno value of a failed write on a handed line means that
// the far end has gone: EPIPE, ECONNRESET, or EIO once a terminal has hung
// up.
[[nodiscard]] bool farEndGoneBy(int fd, int writeFailure);

// What a write on a line the host handed over came to: a far end that has
// gone (hung up, or failing the write with EPIPE, ECONNRESET or EIO after a
// hang-up) sets `gone` and is no failure, since the carrier watch tells it.
LineFailure handedWriteResult(int fd, const bounded::Outcome& outcome, bool& gone);

}  // namespace voskelt::connection
