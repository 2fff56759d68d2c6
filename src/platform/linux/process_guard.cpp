#include "platform/linux/process_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace voskelt {

namespace {

// A closed 0-2 would be taken by the first file the door opens, the
// caller's line say, and console text would go out on it.
void openClosedStandardDescriptors() {
  pollfd entries[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  if (::poll(entries, 3, 0) < 0) return;
  int null = -1;
  for (const pollfd& entry : entries) {
    if ((entry.revents & POLLNVAL) == 0) continue;
    // The first open lands on the lowest closed descriptor itself.
    if (null < 0) null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (null < 0) return;
    if (null != entry.fd) ::dup2(null, entry.fd);
  }
}

}  // namespace

void guardProcess() {
  // The caller's password is in memory: no core file, and no other process
  // of the same user reading it.
  static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
  openClosedStandardDescriptors();
  // A hang-up or a closed reader must end the run through the exit
  // sequence and its log, not kill the door; a file-size limit fails the
  // log's write, reported like a full disk.
  static_cast<void>(std::signal(SIGHUP, SIG_IGN));
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
  // Started in a background group of the line's session, the door would be
  // stopped for setting the line up; it never reads, so SIGTTIN cannot come.
  static_cast<void>(std::signal(SIGTTOU, SIG_IGN));
}

}  // namespace voskelt
