#include "caller_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/linux/kernel_tty.h"

namespace voskelt::caller {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

struct Pipe {
  Fd readEnd;
  Fd writeEnd;
};

void openPipe(Pipe& pipe, bool nonBlockingReads) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throwErrno("pipe2");
  pipe.readEnd.reset(ends[0]);
  pipe.writeEnd.reset(ends[1]);
  if (!nonBlockingReads) return;
  // Only the session's end reads without blocking; the program's end stays
  // an ordinary stdout.
  const int flags = ::fcntl(ends[0], F_GETFL);
  if (flags < 0 || ::fcntl(ends[0], F_SETFL, flags | O_NONBLOCK) != 0) throwErrno("fcntl");
}

// What a child that could not start the program reports: errno and the
// step that failed ('d' dup2, 'c' chdir, 'e' exec).
struct StartReport {
  int code;
  char step;
};

enum class ReadEnd { MoreLater, Closed };

// Appends whatever can be read now. A pty master reports EIO once no slave
// is open and its buffer is empty; a pipe reports end of file.
ReadEnd readAvailable(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return ReadEnd::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadEnd::MoreLater;
    return ReadEnd::Closed;
  }
}

std::vector<std::string> childEnvironment(const SessionOptions& options,
                                          const std::string& linePath) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  const auto apply = [&entries](const std::string& change) {
    const std::size_t equals = change.find('=');
    const std::string name = change.substr(0, equals);
    std::erase_if(entries, [&name](const std::string& entry) {
      return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
             entry[name.size()] == '=';
    });
    if (equals != std::string::npos) entries.push_back(change);
  };
  for (const std::string& change : options.environment) apply(change);
  for (int port = 1; port <= 2; ++port) {
    const std::string device = port == options.comPort ? linePath : missingDevicePath(port);
    apply("VOSKELT_COM" + std::to_string(port) + "=" + device);
  }
  return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::optional<LineSettings> readSettings(int masterFd) {
  // Settings asked through the master are those of the slave side.
  termios modes{};
  if (::tcgetattr(masterFd, &modes) != 0) return std::nullopt;
  const std::optional<std::uint32_t> rate = kernel::lineRate(masterFd);
  if (!rate) return std::nullopt;
  LineSettings settings;
  settings.rate = *rate;
  switch (modes.c_cflag & CSIZE) {
    case CS5: settings.dataBits = 5; break;
    case CS6: settings.dataBits = 6; break;
    case CS7: settings.dataBits = 7; break;
    default: settings.dataBits = 8; break;
  }
  if ((modes.c_cflag & PARENB) == 0) {
    settings.parity = 'N';
  } else if ((modes.c_cflag & CMSPAR) != 0) {
    settings.parity = (modes.c_cflag & PARODD) != 0 ? 'M' : 'S';
  } else {
    settings.parity = (modes.c_cflag & PARODD) != 0 ? 'O' : 'E';
  }
  settings.stopBits = (modes.c_cflag & CSTOPB) != 0 ? 2 : 1;
  settings.clocal = (modes.c_cflag & CLOCAL) != 0;
  settings.hupcl = (modes.c_cflag & HUPCL) != 0;
  settings.crtscts = (modes.c_cflag & CRTSCTS) != 0;
  return settings;
}

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 127;
}

}  // namespace

std::string missingDevicePath(int comPort) {
  return "/nonexistent/voskelt-com" + std::to_string(comPort);
}

SessionResult runSession(const SessionOptions& options) {
  SessionResult result;

  Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0) throwErrno("posix_openpt");
  if (::grantpt(master.get()) != 0) throwErrno("grantpt");
  if (::unlockpt(master.get()) != 0) throwErrno("unlockpt");
  const char* slave = ::ptsname(master.get());
  if (slave == nullptr) throwErrno("ptsname");
  result.linePath = slave;
  const int masterFlags = ::fcntl(master.get(), F_GETFL);
  if (masterFlags < 0 || ::fcntl(master.get(), F_SETFL, masterFlags | O_NONBLOCK) != 0) {
    throwErrno("fcntl");
  }

  Pipe out;
  Pipe err;
  if (options.captureConsole) {
    openPipe(out, true);
    openPipe(err, true);
  }

  // Everything the child needs is built before the fork.
  std::vector<std::string> environment = childEnvironment(options, result.linePath);
  std::vector<char*> envp = pointersTo(environment);
  std::vector<std::string> argumentTexts;
  argumentTexts.push_back(options.program);
  argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv = pointersTo(argumentTexts);
  // The child reports a failed chdir or exec through this pipe, which an
  // exec that succeeds closes unread.
  Pipe startReport;
  openPipe(startReport, false);

  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) throwErrno("fork");
  if (child == 0) {
    const auto fail = [&startReport](char step) {
      StartReport report{errno, step};
      (void)!::write(startReport.writeEnd.get(), &report, sizeof report);
      ::_exit(127);
    };
    if (options.captureConsole) {
      if (::dup2(out.writeEnd.get(), STDOUT_FILENO) < 0) fail('d');
      if (::dup2(err.writeEnd.get(), STDERR_FILENO) < 0) fail('d');
    }
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
      fail('c');
    }
    ::execve(options.program.c_str(), argv.data(), envp.data());
    fail('e');
  }
  startReport.writeEnd.reset();
  StartReport report{};
  ssize_t reported;
  do {
    reported = ::read(startReport.readEnd.get(), &report, sizeof report);
  } while (reported < 0 && errno == EINTR);
  if (reported > 0) {
    int ignored = 0;
    ::waitpid(child, &ignored, 0);
    const std::string what = report.step == 'c' ? "cannot enter " + options.workingDirectory
                                                : "cannot start " + options.program;
    throw std::system_error(report.code, std::generic_category(), what);
  }
  out.writeEnd.reset();
  err.writeEnd.reset();

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMilliseconds);
  bool outOpen = options.captureConsole;
  bool errOpen = options.captureConsole;
  int waitStatus = 0;

  // Keep reading while the program runs, so that its writes never block.
  for (;;) {
    const bool lineHungUp = readAvailable(master.get(), result.lineBytes) == ReadEnd::Closed;
    if (outOpen) outOpen = readAvailable(out.readEnd.get(), result.console) == ReadEnd::MoreLater;
    if (errOpen) errOpen = readAvailable(err.readEnd.get(), result.errors) == ReadEnd::MoreLater;

    const pid_t done = ::waitpid(child, &waitStatus, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) throwErrno("waitpid");
    if (!result.timedOut && std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      result.timedOut = true;
    }

    // A hung-up master polls as ready at once; leave it out until the next
    // round rather than spin.
    std::vector<pollfd> watched;
    if (!lineHungUp) watched.push_back({master.get(), POLLIN, 0});
    if (outOpen) watched.push_back({out.readEnd.get(), POLLIN, 0});
    if (errOpen) watched.push_back({err.readEnd.get(), POLLIN, 0});
    ::poll(watched.data(), watched.size(), 10);
  }
  result.exitStatus = statusOf(waitStatus);

  // Final drain. The program has ended, so its side of the line is closed
  // and the master reads what is left, then EIO. Output of a descendant that
  // still holds the line or a pipe is waited for only briefly.
  const auto drain = [](int fd, std::string& into) {
    for (int round = 0; round < 20; ++round) {
      if (readAvailable(fd, into) == ReadEnd::Closed) return;
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) return;
    }
  };
  drain(master.get(), result.lineBytes);
  if (outOpen) drain(out.readEnd.get(), result.console);
  if (errOpen) drain(err.readEnd.get(), result.errors);

  // The master is still open, so the settings are still those the program
  // left; they reset only when the last side closes.
  result.settings = readSettings(master.get());
  return result;
}

std::string escapeBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 27: escaped += "\\e"; break;
      case '\r': escaped += "\\r"; break;
      case '\n': escaped += "\\n"; break;
      case '\f': escaped += "\\f"; break;
      case '\\': escaped += "\\\\"; break;
      default:
        if (byte >= 0x20 && byte < 0x7F) {
          escaped += c;
        } else {
          escaped += "\\x";
          escaped += kHex[byte >> 4];
          escaped += kHex[byte & 0x0F];
        }
    }
  }
  return escaped;
}

std::string describeSettings(const LineSettings& settings) {
  const auto onOff = [](bool on) { return on ? "on" : "off"; };
  return std::to_string(settings.rate) + " bps, " + std::to_string(settings.dataBits) +
         " data bits, parity " + settings.parity + ", " + std::to_string(settings.stopBits) +
         (settings.stopBits == 1 ? " stop bit" : " stop bits") + ", CLOCAL " +
         onOff(settings.clocal) + ", HUPCL " + onOff(settings.hupcl) + ", CRTSCTS " +
         onOff(settings.crtscts);
}

}  // namespace voskelt::caller
