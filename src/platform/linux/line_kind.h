#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error_numbers.h"
#include "platform/linux/tty_driver.h"

namespace voskelt {

// What a line's call failed with: the door's error number and the reason
// in the system's words.
struct LineFailure {
  ErrorNumber number = error::kNone;
  std::string reason;
};

// Gone: the far end hung up, so nothing queued can reach the caller any more.
enum class LineOutput { Sent, Pending, Gone };

// Who closes a line's descriptor: the door closes what it opened when it
// releases the line; what the host handed over stays open for the host.
enum class Owner { Host, Door };

// What a write that was not let through means on a line, as the sysop
// reads it: the errno value of the failed call, or 0 for a line that took
// no byte for the stall limit.
LineFailure writeFailure(int failure);

// Where the caller's line comes from, one kind per file as picocom's
// term_ops: a device the door opens (device_line), a terminal or pipe the
// host hands over (handed_stream_line), a socket the host hands over
// (handed_socket_line); line_opening.h chooses one. The serial channel
// writes and drains through it; the modem registers read and set its lines
// through a share of it.
class LineKind {
 public:
  LineKind() = default;
  LineKind(const LineKind&) = delete;
  LineKind& operator=(const LineKind&) = delete;
  virtual ~LineKind() = default;

  // The descriptor that carries the caller's bytes.
  [[nodiscard]] virtual int descriptor() const = 0;

  // Makes the line ready for the door's writes at this rate.
  [[nodiscard]] virtual LineFailure setUp(std::uint32_t bitsPerSecond) = 0;
  // Every byte of `text`, bounded by the stall limit.
  [[nodiscard]] virtual LineFailure write(std::string_view text) = 0;
  // Sends at once what the writes have handed over and the kind holds
  // back, so that they leave together; before the drain at the close.
  virtual void push() = 0;
  // `queued`: the bytes still to go out.
  [[nodiscard]] virtual LineOutput output(int& queued) = 0;
  // Gives the line up: closes exactly the descriptors the door opened, and
  // leaves the host's open.
  virtual void release() = 0;
  // The same open line for a second user (the modem registers beside the
  // serial channel), never opened again: where the door owns the
  // descriptor, a copy of its own, so that either user's release leaves the
  // other's. Null when no copy can be had.
  [[nodiscard]] virtual std::unique_ptr<LineKind> share() const = 0;

  // The modem-line calls of TtyDriver on this line: 0 or an errno value,
  // ENOTTY where the line has none, EIO once it has hung up.
  [[nodiscard]] virtual int modemLines(int& lines) = 0;
  [[nodiscard]] virtual int lineCounts(modem_lines::LineCounts& counts) = 0;
  virtual void raiseLines(int lines) = 0;
  virtual void dropLines(int lines) = 0;
  // Our own close of the line must not drop DTR again.
  virtual void keepDtrOnClose() = 0;
};

}  // namespace voskelt
