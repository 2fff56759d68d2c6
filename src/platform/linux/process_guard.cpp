#include "platform/linux/process_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace voskelt {

namespace {

// Every signal whose disposition the door sets: the stall alarm of the
// bounded writer, and the ones the guard ignores. A hang-up or a closed
// reader must end the run through the exit sequence and its log, not kill
// the door; a file-size limit fails the log's write, reported like a full
// disk. Started in a background group of the line's session, the door would
// be stopped for setting the line up; it never reads, so SIGTTIN cannot come.
constexpr int kStallAlarm = SIGALRM;
constexpr std::array kChangedSignals{SIGHUP, SIGPIPE, SIGXFSZ, SIGTTOU, kStallAlarm};

struct Signals {
  std::array<struct sigaction, kChangedSignals.size()> actions{};
  sigset_t mask{};
};

// The process as the host started it, for the command after the door.
struct HostProcess {
  Signals signals;
  std::array<bool, 3> standardClosed{};
};

HostProcess& hostProcess() {
  static HostProcess process;
  return process;
}

// A closed 0-2 would be taken by the first file the door opens, the
// caller's line say, and console text would go out on it.
std::array<bool, 3> openClosedStandardDescriptors() {
  std::array<bool, 3> opened{};
  pollfd entries[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  if (::poll(entries, 3, 0) < 0) return opened;
  int null = -1;
  for (const pollfd& entry : entries) {
    if ((entry.revents & POLLNVAL) == 0) continue;
    // The first open lands on the lowest closed descriptor itself.
    if (null < 0) null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (null < 0) return opened;
    if (null != entry.fd && ::dup2(null, entry.fd) < 0) continue;
    opened.at(static_cast<std::size_t>(entry.fd)) = true;
  }
  return opened;
}

Signals currentSignals() {
  Signals signals;
  for (std::size_t i = 0; i < kChangedSignals.size(); ++i) {
    static_cast<void>(::sigaction(kChangedSignals.at(i), nullptr, &signals.actions.at(i)));
  }
  static_cast<void>(::sigprocmask(SIG_BLOCK, nullptr, &signals.mask));
  return signals;
}

void restoreSignals(const Signals& signals) {
  for (std::size_t i = 0; i < kChangedSignals.size(); ++i) {
    static_cast<void>(::sigaction(kChangedSignals.at(i), &signals.actions.at(i), nullptr));
  }
  static_cast<void>(::sigprocmask(SIG_SETMASK, &signals.mask, nullptr));
}

}  // namespace

void guardProcess() {
  // The caller's password is in memory: no core file, and no other process
  // of the same user reading it. The next program's image gets the flag
  // back from the kernel at its exec.
  static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
  HostProcess& host = hostProcess();
  host.standardClosed = openClosedStandardDescriptors();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < kChangedSignals.size(); ++i) {
    const int number = kChangedSignals.at(i);
    static_cast<void>(::sigaction(number, number == kStallAlarm ? nullptr : &ignore,
                                  &host.signals.actions.at(i)));
  }
  static_cast<void>(::sigprocmask(SIG_BLOCK, nullptr, &host.signals.mask));
}

CommandNotStarted replaceProcessWith(char* const command[]) {
  if (command[0] == nullptr) return {127, "none follows \"--\""};
  // Timers survive an exec: a stall alarm left armed would kill the command.
  const itimerval off{};
  static_cast<void>(::setitimer(ITIMER_REAL, &off, nullptr));
  const Signals door = currentSignals();
  const HostProcess& host = hostProcess();
  restoreSignals(host.signals);
  for (int fd = 0; fd < 3; ++fd) {
    if (host.standardClosed.at(static_cast<std::size_t>(fd))) static_cast<void>(::close(fd));
  }
  ::execvp(command[0], command);
  const int failure = errno;
  // The sysop's line about it still has to be written safely.
  restoreSignals(door);
  static_cast<void>(openClosedStandardDescriptors());
  return {failure == ENOENT ? 127 : 126, std::strerror(failure)};
}

}  // namespace voskelt
