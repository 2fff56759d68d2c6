#include "platform/linux/bounded_write.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace voskelt::bounded {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A tty reports room to write only once fewer than 256 bytes are queued:
// at 300 bps a full queue takes minutes to get there. While a write waits,
// the queue is read this often to see bytes go out.
constexpr milliseconds kQueueCheckInterval{100};

volatile std::sig_atomic_t stallAlarm = 0;
bool stallHandlerInstalled = false;

void noteStall(int /*signal*/) { stallAlarm = 1; }

// SIGALRM ends a write that waits on a blocking descriptor: without
// SA_RESTART the write returns instead of waiting on. The alarm repeats, so
// that one that comes just before the write has begun is followed by one
// that ends it.
void armStallAlarm() {
  if (!stallHandlerInstalled) {
    stallHandlerInstalled = true;
    struct sigaction action {};
    action.sa_handler = noteStall;
    sigemptyset(&action.sa_mask);
    static_cast<void>(::sigaction(SIGALRM, &action, nullptr));
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    static_cast<void>(::sigprocmask(SIG_UNBLOCK, &alarm, nullptr));
  }
  stallAlarm = 0;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(kStallLimit).count();
  const timeval period{static_cast<time_t>(micros / 1000000),
                       static_cast<suseconds_t>(micros % 1000000)};
  const itimerval timer{period, period};
  static_cast<void>(::setitimer(ITIMER_REAL, &timer, nullptr));
}

void disarmStallAlarm() {
  const itimerval off{};
  static_cast<void>(::setitimer(ITIMER_REAL, &off, nullptr));
}

enum class Room { Ready, Stalled, HungUp };

Room waitForRoom(const Target& target, StallWatch& stall) {
  for (;;) {
    if (target.blocking && stallAlarm != 0) return Room::Stalled;
    const milliseconds wait = std::clamp(stall.left(), milliseconds(0), kQueueCheckInterval);
    pollfd entry{target.fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Room::HungUp;
    if (ready == 0) {
      if (!stall.moving(queuedBytes(target.queue, target.fd))) return Room::Stalled;
      continue;
    }
    if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return Room::HungUp;
    if ((entry.revents & POLLOUT) != 0) return Room::Ready;
  }
}

Outcome writeLoop(const Target& target, std::string_view bytes) {
  // The clock is read only once the descriptor stalls; bytes that go out at
  // once (the usual case) cost one write call and nothing more. Every byte
  // taken starts the stall limit again.
  std::optional<StallWatch> stall;
  while (!bytes.empty()) {
    const ssize_t written = target.attempt(target.fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      stall.reset();
      if (target.blocking && !bytes.empty()) armStallAlarm();
      continue;
    }
    if (written < 0 && errno == EINTR) {
      if (target.blocking && stallAlarm != 0) return {Written::Stalled, 0};
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return {Written::Failed, errno};
    }
    if (written == 0) return {Written::Failed, EIO};
    if (!stall) stall.emplace(queuedBytes(target.queue, target.fd));
    switch (waitForRoom(target, *stall)) {
      case Room::Ready:
        break;
      case Room::Stalled:
        return {Written::Stalled, 0};
      case Room::HungUp:
        return {Written::HungUp, 0};
    }
  }
  return {};
}

}  // namespace

StallWatch::StallWatch(std::optional<int> queued)
    : queued_(queued), deadline_(SteadyClock::now() + kStallLimit) {}

bool StallWatch::moving(std::optional<int> queued) {
  const SteadyClock::time_point now = SteadyClock::now();
  if (queued && queued_ && *queued < *queued_) deadline_ = now + kStallLimit;
  if (queued) queued_ = queued;
  return now < deadline_;
}

milliseconds StallWatch::left() const {
  return std::chrono::ceil<milliseconds>(deadline_ - SteadyClock::now());
}

std::optional<int> queuedBytes(TtyDriver* queue, int fd) {
  int queued = 0;
  if (queue == nullptr || queue->queuedOutput(fd, queued) != 0) return std::nullopt;
  return queued;
}

ssize_t sendWithoutWaiting(int fd, const void* bytes, std::size_t size) {
  return ::send(fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}

ssize_t sendWithMore(int fd, const void* bytes, std::size_t size) {
  return ::send(fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL | MSG_MORE);
}

Outcome writeAll(const Target& target, std::string_view bytes) {
  if (!target.blocking) return writeLoop(target, bytes);
  armStallAlarm();
  const Outcome outcome = writeLoop(target, bytes);
  disarmStallAlarm();
  return outcome;
}

}  // namespace voskelt::bounded
