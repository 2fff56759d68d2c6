#include "platform/linux/system_log.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/linux/bounded_write.h"

namespace voskelt {

namespace {

constexpr const char* kLogSocket = "/dev/log";

// A datagram socket connected to /dev/log; -1 with errno set when there is
// none to connect to.
int connectToLog() {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kLogSocket);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int failure = errno;
    static_cast<void>(::close(fd));
    errno = failure;
    return -1;
  }
  return fd;
}

}  // namespace

// The local time as syslog(3) writes it, whatever the locale.
std::string taggedLine(std::string_view line) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", kMonths[local.tm_mon], local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string tagged = stamp;
  tagged += " voskelt[" + std::to_string(::getpid()) + "]: ";
  tagged += line;
  return tagged;
}

bool writeToSystemLog(std::string_view line) {
  const int fd = connectToLog();
  if (fd < 0) return false;
  // A datagram goes whole or not at all; the bounded writer waits for room.
  // Facility user, priority err: 8 + 3.
  const bool taken = bounded::writeAll({fd, bounded::sendWithoutWaiting, false, nullptr},
                                       "<11>" + taggedLine(line))
                         .written == bounded::Written::All;
  static_cast<void>(::close(fd));
  return taken;
}

// A Unix datagram socket polls writable while its peer's queue has room.
SinkState systemLogState() {
  const int fd = connectToLog();
  if (fd < 0) {
    // Appended, not added with +: g++ 12 warns falsely of such a chain.
    const int failure = errno;
    std::string reason = "no system log (";
    reason.append(kLogSocket).append(": ").append(std::strerror(failure)).append(")");
    return {false, reason};
  }
  pollfd entry{fd, POLLOUT, 0};
  const bool room = ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0;
  static_cast<void>(::close(fd));
  if (!room) return {false, "the system log, whose queue is full"};
  return {true, "the system log"};
}

}  // namespace voskelt
