#include "harness/program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <utility>

#include "harness/pseudo_terminal.h"

namespace voskelt::harness {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  // execve takes char* const*, and changes nothing.
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// What a child that could not start the program reports: errno and the
// step that failed ('c' chdir, 'u' the change of user, else the start
// itself).
struct StartReport {
  int code;
  char step;
};

// Everything the child uses, made before the vfork: the child shares the
// parent's memory and may only make system calls, and write its report,
// which the parent reads once the child has made its exec or ended (as
// posix_spawn does; a pipe for the report would cost each start more than
// a tenth of what /bin/true costs).
struct ChildPlan {
  const Launch& launch;
  char* const* argv;
  char* const* envp;
  volatile StartReport* report;
  struct sigaction defaultAction;
  struct sigaction ignoreAction;
  sigset_t noSignals;
  sigset_t blocked;
};

[[noreturn]] void fail(const ChildPlan& plan, char step) {
  plan.report->code = errno;
  plan.report->step = step;
  ::_exit(127);
}

[[noreturn]] void execInChild(const ChildPlan& plan) {
  const Launch& launch = plan.launch;
  const std::pair<int, int> streams[] = {
      {launch.input, STDIN_FILENO}, {launch.output, STDOUT_FILENO}, {launch.errors, STDERR_FILENO}};
  for (const auto& [from, to] : streams) {
    if (from >= 0 && ::dup2(from, to) < 0) fail(plan, 'd');
  }
  if (launch.controllingTerminal && (::setsid() < 0 || ::ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0)) {
    fail(plan, 't');
  }
  for (const int fd : launch.closed) ::close(fd);
  for (const auto& [from, to] : launch.handed) {
    // dup2 onto itself would leave close-on-exec set.
    if (from == to ? ::fcntl(to, F_SETFD, 0) != 0 : ::dup2(from, to) < 0) fail(plan, 'd');
  }
  for (const auto& [resource, value] : launch.limits) {
    const rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0) fail(plan, 'l');
  }
  if (launch.defaultSignals) {
    for (const int number : {SIGHUP, SIGPIPE, SIGQUIT, SIGTTOU, SIGXFSZ}) {
      if (::sigaction(number, &plan.defaultAction, nullptr) != 0) fail(plan, 's');
    }
    if (::sigprocmask(SIG_SETMASK, &plan.noSignals, nullptr) != 0) fail(plan, 's');
  }
  for (const int number : launch.ignoredSignals) {
    if (::sigaction(number, &plan.ignoreAction, nullptr) != 0) fail(plan, 's');
  }
  if (!launch.blockedSignals.empty() && ::sigprocmask(SIG_BLOCK, &plan.blocked, nullptr) != 0) {
    fail(plan, 's');
  }
  if (launch.unprivileged && ::geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      fail(plan, 'u');
    }
  }
  if (!launch.workingDirectory.empty() && ::chdir(launch.workingDirectory.c_str()) != 0) {
    fail(plan, 'c');
  }
  ::execve(launch.program.c_str(), plan.argv, plan.envp);
  fail(plan, 'e');
}

Ending endingOf(int waitStatus, const rusage& usage) {
  Ending ending;
  ending.exited = WIFEXITED(waitStatus);
  ending.exitStatus = ending.exited ? WEXITSTATUS(waitStatus) : -1;
  ending.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  ending.coreDumped = WIFSIGNALED(waitStatus) && WCOREDUMP(waitStatus);
  ending.maxResidentKiB = usage.ru_maxrss;
  ending.minorFaults = usage.ru_minflt;
  return ending;
}

}  // namespace

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void openPipe(Pipe& pipe) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throwErrno("pipe2");
  pipe.readEnd.reset(ends[0]);
  pipe.writeEnd.reset(ends[1]);
  const int flags = ::fcntl(ends[0], F_GETFL);
  if (flags < 0 || ::fcntl(ends[0], F_SETFL, flags | O_NONBLOCK) != 0) throwErrno("fcntl");
}

Fd openNull() {
  Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null.get() < 0) throwErrno("open /dev/null");
  return null;
}

Child::Child(const Launch& launch) {
  std::vector<std::string> arguments = {launch.program};
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  const std::vector<char*> argv = pointersTo(arguments);
  const std::vector<char*> envp = pointersTo(launch.environment);
  volatile StartReport failure{0, 0};
  ChildPlan plan{launch,   argv.data(), launch.environment.empty() ? environ : envp.data(),
                 &failure, {},          {},
                 {},       {}};
  plan.defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&plan.defaultAction.sa_mask);
  plan.ignoreAction.sa_handler = SIG_IGN;
  sigemptyset(&plan.ignoreAction.sa_mask);
  sigemptyset(&plan.noSignals);
  sigemptyset(&plan.blocked);
  for (const int number : launch.blockedSignals) sigaddset(&plan.blocked, number);

  // What this process has printed comes before what the program prints.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::vfork();
  if (pid == 0) execInChild(plan);
  if (pid < 0) throwErrno("vfork");
  if (failure.step != 0) {
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
    throw std::system_error(failure.code, std::generic_category(),
                            failure.step == 'c' ? "cannot enter " + launch.workingDirectory
                                                : "cannot start " + launch.program);
  }
  pid_ = pid;
}

Child::~Child() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  int ignored = 0;
  while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
  }
}

std::optional<Ending> Child::reap(bool block) {
  int waitStatus = 0;
  rusage usage{};
  pid_t done = 0;
  while ((done = ::wait4(pid_, &waitStatus, block ? 0 : WNOHANG, &usage)) < 0) {
    if (errno != EINTR) throwErrno("wait4");
  }
  if (done == 0) return std::nullopt;
  pid_ = -1;
  return endingOf(waitStatus, usage);
}

Ending Child::wait() { return *reap(true); }

Ending Child::collect(const std::vector<Source>& sources,
                      std::chrono::steady_clock::time_point deadline) {
  bool timedOut = false;
  std::optional<Ending> ending;
  std::vector<pollfd> watched;
  for (;;) {
    // A hung-up master polls as ready at once; it stays out of the poll
    // until it has something again, rather than spin.
    watched.clear();
    for (const Source& source : sources) {
      if (readAvailable(source.fd, *source.into) == ReadEnd::MoreLater) {
        watched.push_back({source.fd, POLLIN, 0});
      }
    }
    ending = reap(false);
    if (ending) break;
    if (!timedOut && std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      timedOut = true;
    }
    ::poll(watched.data(), watched.size(), 10);
  }
  ending->timedOut = timedOut;

  // The program has ended, so its side of each source is closed: a master
  // reads what is left, then EIO, a pipe its end.
  for (const Source& source : sources) {
    for (int round = 0; round < 20; ++round) {
      if (readAvailable(source.fd, *source.into) == ReadEnd::Closed) break;
      pollfd ready{source.fd, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) break;
    }
  }
  return *ending;
}

}  // namespace voskelt::harness
