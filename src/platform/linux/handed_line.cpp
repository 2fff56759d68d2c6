#include "platform/linux/handed_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/linux/connection.h"
#include "platform/linux/handed_descriptor.h"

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

}  // namespace

// The caller's own TCP socket first: a host that names it may start the
// door on its own standard output (the sysop's terminal, the journal) or on
// a relay to the same caller. Then standard output; then any connected
// stream socket that the handle names.
ErrorNumber LinuxHandedLine::takeOver(std::optional<int> socketHandle) {
  failureReason_.clear();
  const bool standardOutputUsable = isCallersLine(standardOutput_);
  socketHandle_ = socketHandle;
  if (socketHandle && isConnectedTcpSocket(*socketHandle)) {
    mapping_.handComOneTo(*socketHandle, standardOutputUsable);
    taken_ = Taken::TcpSocket;
    return error::kNone;
  }
  if (standardOutputUsable) {
    mapping_.handComOneTo(standardOutput_, true);
    taken_ = Taken::StandardOutput;
    return error::kNone;
  }
  failureReason_ = "standard output is " + descriptorDescription(standardOutput_);
  if (!socketHandle) return error::kDeviceUnavailable;
  std::string shortfall;
  if (isConnectedStreamSocket(*socketHandle, shortfall)) {
    mapping_.handComOneTo(*socketHandle, false);
    failureReason_.clear();
    taken_ = Taken::StreamSocket;
    return error::kNone;
  }
  failureReason_ += "; descriptor " + std::to_string(*socketHandle) + " is " + shortfall;
  return error::kDeviceUnavailable;
}

std::string LinuxHandedLine::choice() const {
  const std::string named = socketHandle_ ? "descriptor " + std::to_string(*socketHandle_) +
                                                ", which the drop file names,"
                                          : std::string();
  const std::string standardOutput = "standard output is " + descriptorDescription(standardOutput_);
  switch (taken_) {
    case Taken::Nothing:
      break;
    case Taken::TcpSocket:
      return named + " is a connected TCP socket, which comes before standard output";
    case Taken::StandardOutput:
      return socketHandle_ ? standardOutput + "; " + named + " is no connected TCP socket"
                           : standardOutput;
    case Taken::StreamSocket:
      return standardOutput + "; " + named + " is a connected stream socket";
  }
  return "no line was handed over";
}

}  // namespace voskelt
