// Measures what one run of the door costs next to the cheapest process
// (/bin/true) and next to a shell script that prints the same greeting.
//
// The harness makes two pseudo-terminals once, the caller's line and the
// sysop's console, and drains both masters on a thread for as long as it
// runs, so no run pays for setting a terminal up or for a full buffer. The
// kinds of run are interleaved: every round runs each kind once, in an order
// shuffled per round, and the figures are medians of the ratios within a
// round (the paired runs share the machine's state of the moment). Peak
// memory comes from /usr/bin/time -v, system calls from strace -f.
//
// Every run's exit status and every byte it sent to the line and the console
// are checked, so a fast run that did the wrong thing cannot pass.
//
// Exit status: 0 when every target is met, 1 when one is missed, 2 when the
// measurement itself failed.

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The folder of host files, removed at any exit.
std::string gHostFolder;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void removeHostFolder();

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "door_bench: %s\n", message.c_str());
  std::exit(2);
}

[[noreturn]] void dieErrno(const std::string& what) { die(what + ": " + std::strerror(errno)); }

std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\%03o", byte);
      out += code;
    }
  }
  return out;
}

std::string readWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) dieErrno("open " + path);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) dieErrno("read " + path);
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) dieErrno("create " + path);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) dieErrno("write " + path);
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) dieErrno("close " + path);
}

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string absolutePath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) dieErrno("realpath " + path);
  std::string result = resolved;
  std::free(resolved);
  return result;
}

// ---------------------------------------------------------------------------
// The host's files for the sample runs.

template <std::size_t N>
std::string bytesOf(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

struct HostFile {
  const char* name;
  std::string bytes;
};

// Equivalents of the files in examples/, used when that folder is missing.
std::vector<HostFile> builtInHostFiles() {
  const char* const kHostLines[] = {
      "Sample host configuration for voskelt",
      "Voskelt Sample BBS",
      "SAMPLE SYSOP",
      "NOTAPASSWORD",
      "-1",
      "0",
      R"(C:\SAMPLE\MAIN\)",
      R"(C:\SAMPLE\MSGS\)",
      R"(C:\SAMPLE\USERS)",
      R"(C:\SAMPLE\USERS.IDX)",
      R"(C:\SAMPLE\HELP\)",
      R"(C:\SAMPLE\GEN\)",
      R"(C:\SAMPLE\DOORS\)",
      R"(C:\SAMPLE\DOORS.LST)",
      R"(C:\SAMPLE\BLT.LST)",
      R"(C:\SAMPLE\DIR.LST)",
      R"(C:\SAMPLE\NEWS)",
      R"(C:\SAMPLE\WELCOME)",
      R"(C:\SAMPLE\CLOSED)",
      R"(C:\SAMPLE\NEWUSER)",
      R"(C:\SAMPLE\LOGOFF)",
      R"(C:\SAMPLE\CALLERS)",
      R"(C:\SAMPLE\UPLOAD\)",
      R"(C:\SAMPLE\PRIVUPLD\)",
      "10",
      "20",
      "100",
      "60",
      "30",
      "-1",
      "0",
      "-1",
      "0",
      "5",
      "3",
      "1",
      "24",
      "00:00",
      "23:59",
      "ATZ",
      "ATH0",
      "ATA",
      "S0=0",
      "COM1",
      "38400",
  };
  std::string hostConfig;
  for (const char* line : kHostLines) hostConfig.append(line).append("\r\n");

  return {
      {"DOOR.CFG", bytesOf("COM1\r\nPCBOARD.SYS\r\nSAMPLE\r\n")},
      {"LOCAL.CFG", bytesOf("COM1\r\nLOCAL.SYS\r\nSAMPLE\r\n")},
      {"PCBOARD.SYS",
       bytesOf("-1 0 0 0 01440DEMO CALLER                DEMO           -1NOTAPASSWORD"
               "\024\000\000\000\000\000\000\000\000\000"
               "000000000 0SAMPLE TOWN       \000\00001-01-00\000\0000000 0 ")},
      {"LOCAL.SYS", bytesOf("-1 0 0 0 0LOCASYSOP                      SYSOP          -1NOTAPASSWORD"
                            "\024\000\000\000\000\000\000\000\000\000"
                            "000000000 0SAMPLE TOWN       \000\00001-01-00\000\0000000 0 ")},
      {"PCBOARD.DAT", hostConfig},
  };
}

// Copies the sample files into a fresh folder; the built-in ones stand in
// when the examples folder does not have them all.
std::string makeHostFolder(const std::string& examples, bool& fromExamples) {
  char pattern[] = "/tmp/voskelt-bench.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) dieErrno("mkdtemp");
  std::string folder = absolutePath(pattern);
  std::vector<HostFile> files = builtInHostFiles();
  fromExamples = !examples.empty();
  for (const HostFile& file : files) {
    if (examples.empty() || !isRegularFile(examples + "/" + file.name)) fromExamples = false;
  }
  for (HostFile& file : files) {
    if (fromExamples) file.bytes = readWholeFile(examples + "/" + file.name);
    writeWholeFile(folder + "/" + file.name, file.bytes);
  }
  return folder;
}

void removeHostFolder() {
  if (gHostFolder.empty()) return;
  const std::string folder = gHostFolder;
  gHostFolder.clear();
  for (const HostFile& file : builtInHostFiles()) ::unlink((folder + "/" + file.name).c_str());
  for (const char* leftover : {"VOSKELT.ERR", "trace.txt", "count.txt", "time.txt"}) {
    ::unlink((folder + "/" + leftover).c_str());
  }
  ::rmdir(folder.c_str());
}

// ---------------------------------------------------------------------------
// Pseudo-terminals, drained on a thread.

struct PseudoTerminal {
  int master = -1;
  int slave = -1;  // held open, so the runs never close the last one
  std::string slavePath;
  std::string received;
};

PseudoTerminal openPseudoTerminal(bool raw) {
  PseudoTerminal pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0) dieErrno("posix_openpt");
  if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) dieErrno("unlockpt");
  const char* name = ::ptsname(pty.master);
  if (name == nullptr) dieErrno("ptsname");
  pty.slavePath = name;
  pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) dieErrno("open " + pty.slavePath);
  if (raw) {
    // The door leaves the line raw; starting it raw gives every kind of run
    // the same line.
    termios settings{};
    if (::tcgetattr(pty.slave, &settings) != 0) dieErrno("tcgetattr");
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL;
    if (::tcsetattr(pty.slave, TCSANOW, &settings) != 0) dieErrno("tcsetattr");
  }
  const int flags = ::fcntl(pty.master, F_GETFL);
  if (flags < 0 || ::fcntl(pty.master, F_SETFL, flags | O_NONBLOCK) != 0) dieErrno("fcntl");
  return pty;
}

class Drainer {
 public:
  Drainer(PseudoTerminal& line, PseudoTerminal& console) : line_(line), console_(console) {
    if (::pipe2(stopPipe_.data(), O_CLOEXEC) != 0) dieErrno("pipe2");
    thread_ = std::thread([this] { loop(); });
  }
  Drainer(const Drainer&) = delete;
  Drainer& operator=(const Drainer&) = delete;
  ~Drainer() {
    const char stop = 0;
    static_cast<void>(::write(stopPipe_[1], &stop, 1));
    thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
  }

  // Waits until both terminals have received at least the given counts (or
  // the timeout), then hands over and forgets what they received.
  void take(std::size_t lineBytes, std::size_t consoleBytes, std::chrono::milliseconds timeout,
            std::string& lineOut, std::string& consoleOut) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] {
      return line_.received.size() >= lineBytes && console_.received.size() >= consoleBytes;
    });
    lineOut.swap(line_.received);
    consoleOut.swap(console_.received);
    line_.received.clear();
    console_.received.clear();
  }

 private:
  void loop() {
    std::array<pollfd, 3> entries{
        {{line_.master, POLLIN, 0}, {console_.master, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
    char buffer[4096];
    for (;;) {
      const int ready = ::poll(entries.data(), entries.size(), -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) dieErrno("poll");
      if (entries[2].revents != 0) return;
      for (int i = 0; i < 2; ++i) {
        if (entries[static_cast<std::size_t>(i)].revents == 0) continue;
        PseudoTerminal& pty = i == 0 ? line_ : console_;
        for (;;) {
          const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
          if (n <= 0) break;  // EAGAIN: drained for now
          const std::lock_guard lock(mutex_);
          pty.received.append(buffer, static_cast<std::size_t>(n));
        }
        arrived_.notify_all();
      }
      // A modem drains its UART without waking anyone per byte; a reader
      // woken on every write would charge each of the door's sends with a
      // cross-processor wake-up. Reading at most every kReadPause keeps the
      // masters drained (a run sends a few hundred bytes) without that.
      std::this_thread::sleep_for(kReadPause);
    }
  }

  static constexpr std::chrono::microseconds kReadPause{1000};

  PseudoTerminal& line_;
  PseudoTerminal& console_;
  std::array<int, 2> stopPipe_{-1, -1};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::thread thread_;
};

// ---------------------------------------------------------------------------
// Runs.

struct Standard {
  int input = -1;
  int output = -1;
  int error = -1;
};

struct RunResult {
  double seconds = 0;
  int status = 0;
  long maxResidentKiB = 0;
  long minorFaults = 0;
};

// Starts the program with vfork and execve: glibc's posix_spawn resets every
// signal's action in the child first (some sixty system calls), which would
// add the same cost to every kind of run and flatten the ratios.
pid_t startProgram(char* const* argv, char* const* envp, const Standard& io) {
  const pid_t pid = ::vfork();
  if (pid == 0) {
    if (::dup2(io.input, STDIN_FILENO) < 0 || ::dup2(io.output, STDOUT_FILENO) < 0 ||
        ::dup2(io.error, STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  return pid;
}

RunResult runOnce(const std::vector<std::string>& argv, const Standard& io) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  if (::access(args[0], X_OK) != 0) dieErrno("cannot run " + argv[0]);

  RunResult result;
  timespec start{};
  timespec end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = startProgram(args.data(), environ, io);
  if (pid < 0) dieErrno("vfork");
  rusage usage{};
  int status = 0;
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) dieErrno("wait4");
  }
  ::clock_gettime(CLOCK_MONOTONIC, &end);

  result.seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                   static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (result.status == 127 || result.status == 126) die("could not start " + argv[0]);
  result.maxResidentKiB = usage.ru_maxrss;
  result.minorFaults = usage.ru_minflt;
  return result;
}

struct Kind {
  std::string name;
  std::vector<std::string> argv;
  bool remote = false;  // sends to the line
  std::string expectedLine;
  std::string expectedConsole;
  std::vector<double> seconds;
  std::vector<double> faults;
};

struct Options {
  std::string door;
  std::string script;
  std::string examples;
  std::string shell = "/bin/sh";
  std::string trueProgram = "/bin/true";
  std::string timeProgram = "/usr/bin/time";
  std::string straceProgram = "strace";
  int rounds = 1000;
  int warmup = 50;
  bool verbose = false;
};

void usage() {
  std::fprintf(stderr,
               "usage: door_bench --door PATH --script PATH [--examples DIR] [--rounds N]\n"
               "                  [--warmup N] [--sh PATH] [--true PATH] [--time PATH]\n"
               "                  [--strace PATH] [--verbose]\n");
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--door") {
      options.door = value();
    } else if (arg == "--script") {
      options.script = value();
    } else if (arg == "--examples") {
      options.examples = value();
    } else if (arg == "--rounds") {
      options.rounds = std::atoi(value().c_str());
    } else if (arg == "--warmup") {
      options.warmup = std::atoi(value().c_str());
    } else if (arg == "--sh") {
      options.shell = value();
    } else if (arg == "--true") {
      options.trueProgram = value();
    } else if (arg == "--time") {
      options.timeProgram = value();
    } else if (arg == "--strace") {
      options.straceProgram = value();
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else {
      usage();
    }
  }
  if (options.door.empty() || options.script.empty() || options.rounds < 10 || options.warmup < 0) {
    usage();
  }
  return options;
}

// Finds a program on PATH, as posix_spawn (unlike posix_spawnp) does not.
std::string onPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    std::string candidate = std::string(dirs.substr(0, colon)) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  die(program + " not found on PATH");
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(std::lround(q * static_cast<double>(values.size() - 1)));
  return values[index];
}

struct Bench {
  Options options;
  std::string folder;
  PseudoTerminal line;
  PseudoTerminal console;
  std::optional<Drainer> drainer;
  Standard io;

  // Runs with the bytes checked against the kind's; an empty expectation is
  // learned (after a pause for the terminals to deliver everything).
  RunResult checkedRun(Kind& kind, const std::vector<std::string>& argv, bool learn) {
    const RunResult result = runOnce(argv, io);
    std::string lineBytes;
    std::string consoleBytes;
    if (learn) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      drainer->take(0, 0, std::chrono::milliseconds(0), lineBytes, consoleBytes);
      kind.expectedLine = lineBytes;
      kind.expectedConsole = consoleBytes;
    } else {
      drainer->take(kind.expectedLine.size(), kind.expectedConsole.size(),
                    std::chrono::milliseconds(2000), lineBytes, consoleBytes);
    }
    if (result.status != 0) {
      die(kind.name + ": exit status " + std::to_string(result.status) + " from " + argv[0] +
          (isRegularFile(folder + "/VOSKELT.ERR")
               ? "; VOSKELT.ERR: " + readWholeFile(folder + "/VOSKELT.ERR")
               : std::string{}));
    }
    if (lineBytes != kind.expectedLine || consoleBytes != kind.expectedConsole) {
      die(kind.name + ": a run sent other bytes than the first one\n  line:    \"" +
          escaped(lineBytes) + "\"\n  wanted:  \"" + escaped(kind.expectedLine) +
          "\"\n  console: \"" + escaped(consoleBytes) + "\"\n  wanted:  \"" +
          escaped(kind.expectedConsole) + "\"");
    }
    return result;
  }
};

std::string firstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "from byte " + std::to_string(i) + ": door \"" + escaped(a.substr(i)) + "\" vs script \"" +
         escaped(b.substr(i)) + "\"";
}

// "Maximum resident set size (kbytes): 1234" in the output of time -v.
long maxResidentFromTime(const std::string& report) {
  const std::string key = "Maximum resident set size (kbytes):";
  const std::size_t at = report.find(key);
  if (at == std::string::npos) die("no peak memory in the time -v report:\n" + report);
  return std::strtol(report.c_str() + at + key.size(), nullptr, 10);
}

// The "total" line of strace -c: "100.00 0.000123 1 96 5 total".
long callsFromStraceCount(const std::string& report) {
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string row = report.substr(start, end - start);
    if (row.size() >= 5 && row.compare(row.size() - 5, 5, "total") == 0) {
      std::vector<std::string> words;
      std::size_t at = 0;
      while (at < row.size()) {
        const std::size_t first = row.find_first_not_of(' ', at);
        if (first == std::string::npos) break;
        const std::size_t last = row.find(' ', first);
        words.push_back(row.substr(first, last == std::string::npos ? last : last - first));
        at = last == std::string::npos ? row.size() : last;
      }
      // percent, seconds, usecs/call, calls, [errors,] total
      if (words.size() >= 5) return std::strtol(words[3].c_str(), nullptr, 10);
    }
    start = end + 1;
  }
  die("no total in the strace -c report:\n" + report);
}

struct TracedCall {
  std::string name;
  std::string text;
};

// strace -f -y lines: "PID name(args) = result".
std::vector<TracedCall> parseTrace(const std::string& trace) {
  std::vector<TracedCall> calls;
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string row = trace.substr(start, end - start);
    start = end + 1;
    std::size_t at = 0;
    while (at < row.size() && row[at] >= '0' && row[at] <= '9') ++at;
    while (at < row.size() && row[at] == ' ') ++at;
    std::size_t nameEnd = at;
    while (nameEnd < row.size() &&
           (std::isalnum(static_cast<unsigned char>(row[nameEnd])) != 0 || row[nameEnd] == '_')) {
      ++nameEnd;
    }
    if (nameEnd == at || nameEnd >= row.size() || row[nameEnd] != '(') continue;
    calls.push_back({row.substr(at, nameEnd - at), row});
  }
  return calls;
}

// Whether the program asks for a dynamic loader (a PT_INTERP header).
bool isDynamic(const std::string& path) {
  const std::string image = readWholeFile(path);
  Elf64_Ehdr header{};
  if (image.size() < sizeof header) return false;
  std::memcpy(&header, image.data(), sizeof header);
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr entry{};
    const std::size_t at = header.e_phoff + static_cast<std::size_t>(i) * header.e_phentsize;
    if (at + sizeof entry > image.size()) break;
    std::memcpy(&entry, image.data() + at, sizeof entry);
    if (entry.p_type == PT_INTERP) return true;
  }
  return false;
}

struct Figure {
  std::string label;
  std::string value;
  std::string target;
  bool ok;
};

void printFigure(const Figure& figure) {
  const bool informational = figure.target == "(none)";
  std::printf("%-36s %-12s target %-14s %s\n", figure.label.c_str(), figure.value.c_str(),
              figure.target.c_str(),
              informational ? "-"
              : figure.ok   ? "ok"
                            : "MISSED");
}

std::string fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  Options& options = bench.options;
  options = parseOptions(argc, argv);
  options.door = absolutePath(options.door);
  options.script = absolutePath(options.script);
  if (!options.examples.empty() && isRegularFile(options.examples + "/DOOR.CFG")) {
    options.examples = absolutePath(options.examples);
  }
  options.timeProgram = onPath(options.timeProgram);
  options.straceProgram = onPath(options.straceProgram);

  bool fromExamples = false;
  bench.folder = makeHostFolder(options.examples, fromExamples);
  gHostFolder = bench.folder;
  std::atexit(removeHostFolder);
  if (::chdir(bench.folder.c_str()) != 0) dieErrno("chdir " + bench.folder);

  bench.line = openPseudoTerminal(true);
  bench.console = openPseudoTerminal(false);
  bench.drainer.emplace(bench.line, bench.console);

  // Every program sees the same environment: the line on COM1, nothing real
  // on COM2, colours on the console.
  ::setenv("VOSKELT_COM1", bench.line.slavePath.c_str(), 1);
  ::setenv("VOSKELT_COM2", "/nonexistent/voskelt-com2", 1);
  ::unsetenv("NO_COLOR");

  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) dieErrno("open /dev/null");
  bench.io = {devNull, bench.console.slave, devNull};

  std::vector<Kind> kinds = {
      {"true", {options.trueProgram}, false, {}, {}, {}, {}},
      {"shell remote",
       {options.shell, options.script, "remote", bench.line.slavePath},
       true,
       {},
       {},
       {},
       {}},
      {"door remote", {options.door, "DOOR.CFG/CHESS"}, true, {}, {}, {}, {}},
      {"shell local", {options.shell, options.script, "local"}, false, {}, {}, {}, {}},
      {"door local", {options.door, "LOCAL.CFG/CHESS"}, false, {}, {}, {}, {}},
  };
  enum { kTrue, kShellRemote, kDoorRemote, kShellLocal, kDoorLocal };

  // Learn each kind's bytes from one run, and hold the script to the door's.
  for (Kind& kind : kinds) bench.checkedRun(kind, kind.argv, true);
  if (options.verbose) {
    for (const Kind& kind : kinds) {
      std::printf("%-13s line    \"%s\"\n%-13s console \"%s\"\n", kind.name.c_str(),
                  escaped(kind.expectedLine).c_str(), "", escaped(kind.expectedConsole).c_str());
    }
  }
  for (const auto& [shell, door] :
       {std::pair{kShellRemote, kDoorRemote}, std::pair{kShellLocal, kDoorLocal}}) {
    const Kind& s = kinds[static_cast<std::size_t>(shell)];
    const Kind& d = kinds[static_cast<std::size_t>(door)];
    if (s.expectedLine != d.expectedLine) {
      die("the script's line bytes are not the door's, " +
          firstDifference(d.expectedLine, s.expectedLine));
    }
    if (s.expectedConsole != d.expectedConsole) {
      die("the script's console bytes are not the door's, " +
          firstDifference(d.expectedConsole, s.expectedConsole));
    }
  }
  if (kinds[kDoorRemote].expectedLine.empty()) die("the remote run sent nothing to the line");
  if (!kinds[kDoorLocal].expectedLine.empty()) die("the local run sent bytes to the line");

  // Interleaved rounds: each kind once per round, in a shuffled order.
  std::mt19937 shuffler(20240601);
  std::vector<std::size_t> order(kinds.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto started = std::chrono::steady_clock::now();
  for (int round = -options.warmup; round < options.rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffler);
    for (const std::size_t index : order) {
      Kind& kind = kinds[index];
      const RunResult result = bench.checkedRun(kind, kind.argv, false);
      if (round >= 0) {
        kind.seconds.push_back(result.seconds);
        kind.faults.push_back(static_cast<double>(result.minorFaults));
      }
    }
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const auto ratios = [&](int numerator, int denominator) {
    std::vector<double> values;
    const Kind& a = kinds[static_cast<std::size_t>(numerator)];
    const Kind& b = kinds[static_cast<std::size_t>(denominator)];
    for (std::size_t i = 0; i < a.seconds.size(); ++i)
      values.push_back(a.seconds[i] / b.seconds[i]);
    return values;
  };

  // Peak memory, from GNU time.
  const auto peakResident = [&](Kind& kind) {
    std::vector<std::string> argv = {options.timeProgram, "-v", "-o", bench.folder + "/time.txt"};
    argv.insert(argv.end(), kind.argv.begin(), kind.argv.end());
    bench.checkedRun(kind, argv, false);
    return maxResidentFromTime(readWholeFile(bench.folder + "/time.txt"));
  };
  std::map<int, long> peakKiB;
  for (const int k : {kTrue, kShellRemote, kDoorRemote, kShellLocal, kDoorLocal}) {
    peakKiB[k] = peakResident(kinds[static_cast<std::size_t>(k)]);
  }

  // System calls, from strace.
  const auto countCalls = [&](Kind& kind) {
    std::vector<std::string> argv = {options.straceProgram, "-c", "-f", "-o",
                                     bench.folder + "/count.txt"};
    argv.insert(argv.end(), kind.argv.begin(), kind.argv.end());
    bench.checkedRun(kind, argv, false);
    return callsFromStraceCount(readWholeFile(bench.folder + "/count.txt"));
  };
  const auto traceCalls = [&](Kind& kind) {
    std::vector<std::string> argv = {
        options.straceProgram,      "-f", "-y", "-e", "trace=all", "-s", "64", "-o",
        bench.folder + "/trace.txt"};
    argv.insert(argv.end(), kind.argv.begin(), kind.argv.end());
    bench.checkedRun(kind, argv, false);
    return parseTrace(readWholeFile(bench.folder + "/trace.txt"));
  };
  const long remoteCalls = countCalls(kinds[kDoorRemote]);
  const long localCalls = countCalls(kinds[kDoorLocal]);
  const long trueCalls = countCalls(kinds[kTrue]);
  const std::vector<TracedCall> remoteTrace = traceCalls(kinds[kDoorRemote]);
  const std::vector<TracedCall> localTrace = traceCalls(kinds[kDoorLocal]);

  const std::string lineTag = "<" + bench.line.slavePath + ">";
  const std::string lineName = "\"" + bench.line.slavePath + "\"";
  std::map<std::string, int> lineCalls;
  int lineCallCount = 0;
  int lineWrites = 0;
  int sleeps = 0;
  for (const TracedCall& call : remoteTrace) {
    if (call.name.find("sleep") != std::string::npos) ++sleeps;
    if (call.text.find(lineTag) == std::string::npos &&
        call.text.find(lineName) == std::string::npos) {
      continue;
    }
    ++lineCalls[call.name];
    ++lineCallCount;
    if (call.name == "write" || call.name == "writev" || call.name == "pwrite64") ++lineWrites;
  }
  constexpr int kGreetingSends = 10;

  // Reads of each host file, in the run that reads it.
  const auto readsOf = [&](const std::vector<TracedCall>& trace, const std::string& file) {
    const std::string tag = "<" + bench.folder + "/" + file + ">";
    int reads = 0;
    for (const TracedCall& call : trace) {
      if ((call.name == "read" || call.name == "pread64" || call.name == "readv") &&
          call.text.find(tag) != std::string::npos) {
        ++reads;
      }
    }
    return reads;
  };
  struct FileReads {
    std::string file;
    int reads;
  };
  const std::vector<FileReads> fileReads = {
      {"DOOR.CFG", readsOf(remoteTrace, "DOOR.CFG")},
      {"PCBOARD.SYS", readsOf(remoteTrace, "PCBOARD.SYS")},
      {"PCBOARD.DAT", readsOf(remoteTrace, "PCBOARD.DAT")},
      {"LOCAL.CFG", readsOf(localTrace, "LOCAL.CFG")},
      {"LOCAL.SYS", readsOf(localTrace, "LOCAL.SYS")},
  };

  // ------------------------------------------------------------------ report
  char shellTarget[4096] = {};
  const ssize_t shellLink = ::readlink(options.shell.c_str(), shellTarget, sizeof shellTarget - 1);
  std::printf(
      "voskelt bench: %d rounds of %zu runs each, order shuffled per round, after %d "
      "warm-up rounds (%.1f s)\n",
      options.rounds, kinds.size(), options.warmup, elapsed);
  std::printf(
      "  door %s (%s)\n  shell %s%s%s, script %s\n  host files: %s, in %s\n", options.door.c_str(),
      isDynamic(options.door) ? "dynamically linked" : "statically linked", options.shell.c_str(),
      shellLink > 0 ? " -> " : "", shellLink > 0 ? shellTarget : "", options.script.c_str(),
      fromExamples ? "copies of examples/" : "built-in copies", bench.folder.c_str());
  std::printf("  line %s, console %s (both pseudo-terminals, drained all along)\n",
              bench.line.slavePath.c_str(), bench.console.slavePath.c_str());
  std::printf("  wall time per run, microseconds (machine-dependent, for reference):\n");
  for (const Kind& kind : kinds) {
    std::printf(
        "    %-13s median %7.1f   p10 %7.1f   p90 %7.1f   page faults %3.0f   peak memory "
        "%ld KiB\n",
        kind.name.c_str(), median(kind.seconds) * 1e6, quantile(kind.seconds, 0.1) * 1e6,
        quantile(kind.seconds, 0.9) * 1e6, median(kind.faults),
        peakKiB[static_cast<int>(&kind - kinds.data())]);
  }
  std::printf("  system calls (strace -c -f): door remote %ld, door local %ld, true %ld\n",
              remoteCalls, localCalls, trueCalls);
  std::string lineDetail;
  for (const auto& [name, count] : lineCalls) {
    lineDetail += (lineDetail.empty() ? "" : ", ") + name + " " + std::to_string(count);
  }
  std::printf("  system calls on the line, remote run: %d (%s)\n", lineCallCount,
              lineDetail.c_str());
  std::printf("\n");

  std::vector<Figure> figures;
  const auto ratioFigure = [&](const std::string& label, int a, int b, double limit, bool strict) {
    const double value = median(ratios(a, b));
    const std::string bound = (strict ? "< " : "<= ") + fixed(limit, 2);
    std::string padded = label;
    padded.resize(std::max<std::size_t>(padded.size(), 21), ' ');
    figures.push_back(
        {padded + "median ratio", fixed(value, 2), bound, strict ? value < limit : value <= limit});
  };
  ratioFigure("remote run / true", kDoorRemote, kTrue, 1.00, false);
  ratioFigure("local run / true", kDoorLocal, kTrue, 0.90, false);
  ratioFigure("remote run / shell", kDoorRemote, kShellRemote, 1.00, true);
  ratioFigure("local run / shell", kDoorLocal, kShellLocal, 1.00, true);
  constexpr long kMemoryLimitKiB = 2048;
  figures.push_back({"remote run   peak resident memory",
                     std::to_string(peakKiB[kDoorRemote]) + " KiB", "<= 2048 KiB",
                     peakKiB[kDoorRemote] <= kMemoryLimitKiB});
  figures.push_back({"local run    peak resident memory",
                     std::to_string(peakKiB[kDoorLocal]) + " KiB", "<= 2048 KiB",
                     peakKiB[kDoorLocal] <= kMemoryLimitKiB});
  figures.push_back({"remote run   system calls", std::to_string(remoteCalls), "(none)", true});
  figures.push_back(
      {"remote run   system calls on line", std::to_string(lineCallCount), "(none)", true});
  figures.push_back({"remote run   writes to the line", std::to_string(lineWrites),
                     "== " + std::to_string(kGreetingSends) + " sends",
                     lineWrites == kGreetingSends});
  for (const FileReads& reads : fileReads) {
    figures.push_back({"reads of " + reads.file, std::to_string(reads.reads), "1..2",
                       reads.reads >= 1 && reads.reads <= 2});
  }
  figures.push_back({"remote run   sleeps", std::to_string(sleeps), "== 0", sleeps == 0});

  bool allMet = true;
  for (const Figure& figure : figures) {
    printFigure(figure);
    allMet = allMet && figure.ok;
  }

  bench.drainer.reset();
  if (::chdir("/") != 0) dieErrno("chdir /");
  removeHostFolder();
  std::printf("%s\n", allMet ? "all targets met" : "a target was missed");
  return allMet ? 0 : 1;
}
