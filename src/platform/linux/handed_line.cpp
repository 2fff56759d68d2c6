#include "platform/linux/handed_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "platform/linux/connection.h"
#include "platform/linux/handed_socket_line.h"

namespace voskelt {

namespace {

// A terminal that hung up before the start is still the caller's: the
// line's set-up finds the carrier lost.
bool isCallersLine(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return ::isatty(fd) == 1 || connection::isHungUpTerminal(fd) || S_ISFIFO(info.st_mode) ||
         S_ISSOCK(info.st_mode);
}

// The path the descriptor was opened by; empty where /proc does not say.
std::string openedPath(int fd) {
  std::array<char, 4096> path{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), path.data(), path.size() - 1);
  if (length <= 0 || path[0] != '/') return {};
  return {path.data(), static_cast<std::size_t>(length)};
}

std::string_view kindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "of no kind the door knows";
}

}  // namespace

std::string descriptorDescription(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return "closed";
  std::string kind(kindOf(info.st_mode));
  if (::isatty(fd) == 1) kind = "a terminal";
  const std::string path = openedPath(fd);
  return path.empty() ? kind : path + ", " + kind;
}

// The caller's own TCP socket first: a host that names it may start the
// door on its own standard output (the sysop's terminal, the journal) or on
// a relay to the same caller. Then standard output; then any connected
// stream socket that the handle names.
ErrorNumber LinuxHandedLine::takeOver(std::optional<int> socketHandle) {
  failureReason_.clear();
  const bool standardOutputUsable = isCallersLine(standardOutput_);
  if (socketHandle && isConnectedTcpSocket(*socketHandle)) {
    mapping_.handComOneTo(*socketHandle, standardOutputUsable);
    return error::kNone;
  }
  if (standardOutputUsable) {
    mapping_.handComOneTo(standardOutput_, true);
    return error::kNone;
  }
  failureReason_ = "standard output is " + descriptorDescription(standardOutput_);
  if (!socketHandle) return error::kDeviceUnavailable;
  std::string shortfall;
  if (isConnectedStreamSocket(*socketHandle, shortfall)) {
    mapping_.handComOneTo(*socketHandle, false);
    failureReason_.clear();
    return error::kNone;
  }
  failureReason_ += "; descriptor " + std::to_string(*socketHandle) + " is " + shortfall;
  return error::kDeviceUnavailable;
}

}  // namespace voskelt
