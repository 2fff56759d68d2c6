#pragma once

namespace voskelt::connection {

// A descriptor that the host handed the door as the caller's line (its
// standard output) rather than a device that the door opened.

// A pipe or a socket: a stream with no line settings to make.
[[nodiscard]] bool isPipeOrSocket(int fd);

// Whether the far end is gone: a terminal that hung up, a pipe without a
// reader, a socket that was closed. One poll that does not wait.
[[nodiscard]] bool farEndGone(int fd);

}  // namespace voskelt::connection
