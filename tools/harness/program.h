#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace voskelt::harness {

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  void reset(int fd = -1);

 private:
  int fd_;
};

struct Pipe {
  Fd readEnd;
  Fd writeEnd;
};

// Both ends close on exec, for a program's standard stream; only the read
// end, the harness's, does not block. Throws std::system_error.
void openPipe(Pipe& pipe);

// /dev/null for reading and writing. Throws std::system_error.
Fd openNull();

struct Launch {
  std::string program;                   // a path: no search of PATH
  std::vector<std::string> arguments;    // without the program's name
  std::vector<std::string> environment;  // empty: this process's
  std::string workingDirectory;          // empty: this process's
  // The program's standard streams; -1: this process's own.
  int input = -1;
  int output = -1;
  int errors = -1;
  // The program leads a session of its own whose controlling terminal is
  // its standard input, as a host that starts it on a pseudo-terminal
  // makes it (setsid, then TIOCSCTTY).
  bool controllingTerminal = false;
  // Descriptors the program starts without, as a careless host leaves them.
  std::vector<int> closed;
  // Descriptors handed to the program at a number of its own, open across
  // the exec, as a host hands a door the caller's socket: {here, there}.
  std::vector<std::pair<int, int>> handed;
  // Resource limits (RLIMIT_*), soft and hard, for the program alone.
  std::vector<std::pair<int, rlim_t>> limits;
  // SIGHUP, SIGPIPE, SIGQUIT, SIGTTOU and SIGXFSZ at their defaults and no
  // signal blocked, whatever a test runner left; otherwise the program
  // inherits them.
  bool defaultSignals = false;
  // Signals the program starts with blocked, as a host's mask would leave
  // them; the rest of the mask as above.
  std::vector<int> blockedSignals;
  // Signals the program starts with ignored, as a host may leave them.
  std::vector<int> ignoredSignals;
  // Started by root: runs as the user nobody (65534), so that file
  // permissions count as they do for a node's own user.
  bool unprivileged = false;
};

// How a program ended.
struct Ending {
  bool exited = false;
  int exitStatus = -1;  // when it exited
  int signal = 0;       // when a signal ended it
  bool coreDumped = false;
  bool timedOut = false;
  long maxResidentKiB = 0;
  long minorFaults = 0;

  // The status a shell gives: the exit status, or 128 + the signal.
  [[nodiscard]] int status() const { return exited ? exitStatus : 128 + signal; }
};

// Something the program writes to, read while it runs.
struct Source {
  int fd;  // non-blocking: a pseudo-terminal's master or a pipe's read end
  std::string* into;
};

// A started program; one that is still running when this goes out of scope
// is killed.
class Child {
 public:
  // Starts the program with vfork and execve, which costs the same for every
  // program (posix_spawn resets each signal's action in the child first).
  // Throws std::system_error when it cannot be started: "cannot start
  // PROGRAM", or "cannot enter DIRECTORY".
  explicit Child(const Launch& launch);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  [[nodiscard]] pid_t pid() const { return pid_; }

  // Waits for the end, however long it takes.
  Ending wait();

  // Reads every source while the program runs, so that its writes never
  // block, kills it at `deadline`, and reads what is left once it has ended
  // (what a descendant still holding a source writes, only briefly).
  Ending collect(const std::vector<Source>& sources,
                 std::chrono::steady_clock::time_point deadline);

 private:
  std::optional<Ending> reap(bool block);

  pid_t pid_ = -1;
};

}  // namespace voskelt::harness
