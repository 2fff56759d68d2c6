#include "platform/linux/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/linux/bounded_write.h"

namespace voskelt {

namespace {

constexpr const char* kLogSocket = "/dev/log";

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
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kLogSocket);
  // A datagram goes whole or not at all; the bounded writer waits for room.
  // Facility user, priority err: 8 + 3.
  const bool taken =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      bounded::writeAll({fd, bounded::sendWithoutWaiting, false, nullptr},
                        "<11>" + taggedLine(line))
              .written == bounded::Written::All;
  static_cast<void>(::close(fd));
  return taken;
}

}  // namespace voskelt
