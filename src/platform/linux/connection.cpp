#include "platform/linux/connection.h"

#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

namespace voskelt::connection {

bool isPipeOrSocket(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

// A hung-up tty and a closed socket report POLLHUP, a pipe whose readers
// have all gone POLLERR; a full pipe or a stopped terminal only lacks
// POLLOUT, and the bounded write deals with that.
bool farEndGone(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  int ready = 0;
  while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
  }
  if (ready < 0) return true;
  return (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

}  // namespace voskelt::connection
