// Runs a program under ptrace and, once its Nth call of a system call on a
// given device has returned, runs a shell command while the program stays
// stopped. The real-line guest uses it to change the line at a known point
// of a door run; a race against the door's speed could not do that.

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Watch {
  const char* name;
  long number;
};
constexpr Watch kWatches[] = {{"write", SYS_write}, {"close", SYS_close}, {"ioctl", SYS_ioctl}};

int usage() {
  std::fputs(
      "Usage: line-tracer SYSCALL DEVICE N COMMAND PROGRAM [ARG...]\n"
      "Runs PROGRAM; once its Nth SYSCALL (write, close or ioctl) on a descriptor of\n"
      "DEVICE has returned, runs COMMAND with sh while PROGRAM waits. Exits with\n"
      "PROGRAM's status and reports on standard error.\n",
      stderr);
  return 2;
}

std::string descriptorTarget(pid_t pid, unsigned long long fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[256];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

int runCommand(const char* command) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return usage();
  long number = -1;
  for (const Watch& watch : kWatches) {
    if (std::strcmp(argv[1], watch.name) == 0) number = watch.number;
  }
  const std::string device = argv[2];
  const long wanted = std::strtol(argv[3], nullptr, 10);
  const char* command = argv[4];
  if (number < 0 || wanted < 1) return usage();

  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    ::execv(argv[5], argv + 5);
    std::perror(argv[5]);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);

  long before = 0;  // matching calls up to the command, and their results
  long long bytes = 0;
  long after = 0;
  int commandStatus = -1;
  bool matched = false;  // the stopped call is one on the device
  int signal = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
    signal = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal for the program goes on to it; an event stop carries none.
      if (status >> 16 == 0) signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      matched = static_cast<long>(info.entry.nr) == number &&
                descriptorTarget(child, info.entry.args[0]) == device;
      if (matched && commandStatus >= 0) ++after;
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && matched && commandStatus < 0) {
      matched = false;
      if (info.exit.is_error == 0) bytes += info.exit.rval;
      if (++before == wanted) commandStatus = runCommand(command);
    }
  }

  if (commandStatus < 0) {
    std::fprintf(stderr, "line-tracer: %s %ld on %s never came (%ld seen)\n", argv[1], wanted,
                 device.c_str(), before);
  } else {
    std::fprintf(stderr,
                 "line-tracer: after %s %ld on %s (%lld bytes) the command exited %d; "
                 "%ld more %s calls on it\n",
                 argv[1], wanted, device.c_str(), bytes, commandStatus, after, argv[1]);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}
