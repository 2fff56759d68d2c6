#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/linux/tty_driver.h"

namespace voskelt::bounded {

// A descriptor that has taken no byte for this long is stuck; one that keeps
// taking bytes, however slowly, is never cut off. The caller's line, the
// console and the sysop's lines all give up after it.
inline constexpr std::chrono::milliseconds kStallLimit{2000};

// The deadline of a descriptor that has stopped taking bytes, moved each
// time its output queue is found shorter than before.
class StallWatch {
 public:
  explicit StallWatch(std::optional<int> queued);

  // False once nothing has been taken for the stall limit.
  bool moving(std::optional<int> queued);
  [[nodiscard]] std::chrono::milliseconds left() const;

 private:
  std::optional<int> queued_;
  std::chrono::steady_clock::time_point deadline_;
};

// Where the writer puts its bytes, as OpenSSH's atomicio takes its call.
struct Target {
  int fd = -1;
  // One write call; a socket line sends instead, without waiting.
  ssize_t (*attempt)(int fd, const void* bytes, std::size_t size) = ::write;
  // A description shared with the host and blocking as the host has it: an
  // alarm ends a write that waits there.
  bool blocking = false;
  // Asked for the bytes written and not yet sent (a tty's TIOCOUTQ), whose
  // going out counts as taken; none where the descriptor cannot tell.
  TtyDriver* queue = nullptr;
};

enum class Written {
  All,
  Stalled,  // nothing taken for the stall limit
  HungUp,   // the descriptor reports a hang-up or an error
  Failed,   // a write call failed; `failure` says why
};

struct Outcome {
  Written written = Written::All;
  int failure = 0;  // the errno value of a failed call
};

// Every byte of `bytes`, or why not.
Outcome writeAll(const Target& target, std::string_view bytes);

// A socket's attempt: one send that never waits and raises no SIGPIPE.
ssize_t sendWithoutWaiting(int fd, const void* bytes, std::size_t size);
// The same with MSG_MORE: TCP sends only full segments of it until a push.
ssize_t sendWithMore(int fd, const void* bytes, std::size_t size);

// The bytes queued on fd and not sent; nothing where `queue` cannot tell.
std::optional<int> queuedBytes(TtyDriver* queue, int fd);

}  // namespace voskelt::bounded
