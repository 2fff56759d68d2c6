#include "platform/linux/system_log.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace voskelt {

namespace {

// As long as standard error is waited for: the node is never held.
constexpr std::chrono::milliseconds kStallLimit{2000};

constexpr const char* kLogSocket = "/dev/log";

// "<11>Dec  5 09:05:30 voskelt: LINE": user.err (8 + 3), the local time as
// syslog(3) writes it, whatever the locale, and the identity.
std::string logMessage(std::string_view line) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", kMonths[local.tm_mon], local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string message = "<11>";
  message += stamp;
  message += " voskelt: ";
  message += line;
  return message;
}

bool sendWithinTheLimit(int fd, const std::string& message) {
  const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
  while (true) {
    if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) >= 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLOUT, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool writeToSystemLog(std::string_view line) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kLogSocket);
  const bool taken =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      sendWithinTheLimit(fd, logMessage(line));
  ::close(fd);
  return taken;
}

}  // namespace voskelt
