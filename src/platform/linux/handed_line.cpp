#include "platform/linux/handed_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

namespace voskelt {

namespace {

bool isCallersLine(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return ::isatty(fd) == 1 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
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

// A socket handle alone never makes a line here yet: the descriptor a
// DOOR32.SYS names is only looked at once sockets are lines of their own.
ErrorNumber LinuxHandedLine::takeOver(std::optional<int> /*socketHandle*/) {
  if (!isCallersLine(standardOutput_)) {
    failureReason_ = "standard output is " + descriptorDescription(standardOutput_);
    return error::kDeviceUnavailable;
  }
  mapping_.handComOneToStandardOutput();
  failureReason_.clear();
  return error::kNone;
}

}  // namespace voskelt
