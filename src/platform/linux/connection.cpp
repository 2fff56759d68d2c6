#include "platform/linux/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace voskelt::connection {

namespace {

// The events of a poll that does not wait; POLLNVAL when it fails.
short pollNow(int fd, short events) {
  pollfd entry{fd, events, 0};
  int ready = 0;
  while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
  }
  return ready < 0 ? static_cast<short>(POLLNVAL) : entry.revents;
}

}  // namespace

bool isHungUpTerminal(int fd) {
  if (::isatty(fd) == 1) return false;
  const int failure = errno;
  struct stat info {};
  return failure == EIO && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
}

// A hung-up tty reports POLLHUP, a pipe whose readers have all gone
// POLLERR; a full pipe or a stopped terminal only lacks POLLOUT, and the
// bounded write deals with that.
bool farEndGone(int fd) { return (pollNow(fd, POLLOUT) & (POLLERR | POLLHUP | POLLNVAL)) != 0; }

// A peek that reads nothing sees a close whose POLLRDHUP a poll may not
// report yet; bytes the caller typed are left where they are.
bool peerGone(int fd) {
  if ((pollNow(fd, POLLOUT | POLLRDHUP) & (POLLERR | POLLHUP | POLLNVAL | POLLRDHUP)) != 0) {
    return true;
  }
  char byte = 0;
  const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return peeked == 0 || (peeked < 0 && errno == ECONNRESET);
}

LineFailure handedWriteResult(int fd, const bounded::Outcome& outcome, bool& gone) {
  switch (outcome.written) {
    case bounded::Written::All:
      return {};
    case bounded::Written::HungUp:
      gone = true;
      return {};
    case bounded::Written::Failed:
      if (!farEndGoneBy(fd, outcome.failure)) return writeFailure(outcome.failure);
      gone = true;
      return {};
    case bounded::Written::Stalled:
      break;
  }
  return writeFailure(0);
}

bool farEndGoneBy(int fd, int writeFailure) {
  return writeFailure == EPIPE || writeFailure == ECONNRESET ||
         (writeFailure == EIO && farEndGone(fd));
}

}  // namespace voskelt::connection
