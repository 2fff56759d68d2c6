// A stand-in for the slow door a host starts after the greeting:
//
//   voskelt_command_report REPORT STATUS FD TEXT
//
// writes to the file REPORT what it was started with (its process id on the
// first line, then its descriptors (a TCP socket's TCP_NODELAY and
// TCP_CORK too), signals, timer, core limit, dumpable
// flag, terminal settings, working directory and environment), writes TEXT
// to descriptor FD, followed, when FD is a socket, by "<" what the caller
// had sent there ">", and exits with STATUS.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int kDescriptorsSurveyed = 1024;

// Each open descriptor by the object it refers to and its description's
// flags; done before this program opens anything of its own.
std::string descriptors() {
  std::ostringstream out;
  for (int fd = 0; fd < kDescriptorsSurveyed; ++fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) continue;
    struct stat info {};
    static_cast<void>(::fstat(fd, &info));
    out << "fd " << fd << ": mode " << std::oct << info.st_mode << std::dec << " device "
        << info.st_dev << " inode " << info.st_ino << " rdev " << info.st_rdev << " flags "
        << std::oct << flags << std::dec << "\n";
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
      out << "fd " << fd << " terminal: iflag " << settings.c_iflag << " oflag " << settings.c_oflag
          << " cflag " << settings.c_cflag << " lflag " << settings.c_lflag << " speed "
          << ::cfgetospeed(&settings) << " cc";
      for (const cc_t c : settings.c_cc) out << ' ' << static_cast<int>(c);
      out << "\n";
    }
    int noDelay = 0;
    int cork = 0;
    socklen_t size = sizeof noDelay;
    if (S_ISSOCK(info.st_mode) &&
        ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size) == 0 &&
        ::getsockopt(fd, IPPROTO_TCP, TCP_CORK, &cork, &size) == 0) {
      out << "fd " << fd << " tcp: nodelay " << noDelay << " cork " << cork << "\n";
    }
  }
  return out.str();
}

std::string signalLines() {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::string lines;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) == 0 || line.rfind("SigBlk:", 0) == 0) lines += line + "\n";
  }
  return lines;
}

std::string processLines() {
  std::ostringstream out;
  itimerval timer{};
  static_cast<void>(::getitimer(ITIMER_REAL, &timer));
  out << "timer " << timer.it_value.tv_sec << "." << timer.it_value.tv_usec << " every "
      << timer.it_interval.tv_sec << "." << timer.it_interval.tv_usec << "\n";
  rlimit core{};
  static_cast<void>(::getrlimit(RLIMIT_CORE, &core));
  out << "core limit " << core.rlim_cur << " " << core.rlim_max << "\n";
  out << "dumpable " << ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) << "\n";
  char directory[4096] = {};
  out << "directory " << (::getcwd(directory, sizeof directory) != nullptr ? directory : "?")
      << "\n";
  for (char** entry = environ; *entry != nullptr; ++entry) out << "environment " << *entry << "\n";
  return out.str();
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) std::exit(120);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 121;
  const std::string report =
      "pid " + std::to_string(::getpid()) + "\n" + descriptors() + signalLines() + processLines();
  {
    std::ofstream file(argv[1]);
    file << report;
    if (!file.flush()) return 122;
  }
  const int fd = std::atoi(argv[3]);
  std::string text = argv[4];
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) {
    char sent[256];
    const ssize_t got = ::recv(fd, sent, sizeof sent, MSG_DONTWAIT);
    text += "<" + std::string(sent, got > 0 ? static_cast<std::size_t>(got) : 0) + ">";
  }
  writeAll(fd, text);
  return std::atoi(argv[2]);
}
