#include "platform/linux/sysop_diagnostics.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

#include "platform/linux/bounded_write.h"
#include "platform/linux/handed_descriptor.h"
#include "platform/linux/port_mapping.h"

namespace voskelt {

namespace {

// The same open device, pipe or socket: a character device by its device
// number (two nodes of one tty), anything else by its inode.
bool sameObject(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) || S_ISCHR(b.st_mode)) {
    return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
  }
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The system log names the program itself.
constexpr std::string_view kProgramPrefix = "voskelt: ";

}  // namespace

LinuxSysopDiagnostics::LinuxSysopDiagnostics(int errorFd, int outputFd, const PortMapping& mapping,
                                             SystemLog systemLog, SystemLog lastResort)
    : errorFd_(errorFd),
      outputFd_(outputFd),
      mapping_(mapping),
      systemLog_(std::move(systemLog)),
      lastResort_(std::move(lastResort)) {}

void LinuxSysopDiagnostics::setCallerPort(std::string_view portName) {
  callerDevice_ = mapping_.portDevicePath(portName);
}

bool LinuxSysopDiagnostics::isTheDevice(const std::string& device) const {
  if (device == kStandardOutputDevice) return isTheDescriptor(mapping_.handedDescriptor(outputFd_));
  struct stat error {};
  struct stat line {};
  return ::fstat(errorFd_, &error) == 0 && ::stat(device.c_str(), &line) == 0 &&
         sameObject(error, line);
}

bool LinuxSysopDiagnostics::isTheDescriptor(int fd) const {
  struct stat error {};
  struct stat line {};
  return ::fstat(errorFd_, &error) == 0 && ::fstat(fd, &line) == 0 && sameObject(error, line);
}

bool LinuxSysopDiagnostics::reachesTheCaller() const {
  if (mapping_.standardOutputReachesTheCaller() && isTheDescriptor(outputFd_)) return true;
  if (callerDevice_) return isTheDevice(*callerDevice_);
  return isTheDevice(mapping_.comDevicePath(1)) || isTheDevice(mapping_.comDevicePath(2));
}

// Closed, or /dev/null (the memory device 1:3) as a host's socket mode
// leaves it: nobody would read the line.
bool LinuxSysopDiagnostics::errorGoesNowhere() const {
  struct stat error {};
  if (::fstat(errorFd_, &error) != 0) return true;
  return S_ISCHR(error.st_mode) && error.st_rdev == makedev(1, 3);
}

void LinuxSysopDiagnostics::report(std::string_view line) {
  if (!givenUp_ && !reachesTheCaller() && !errorGoesNowhere() && writeToError(line)) return;
  if (line.substr(0, kProgramPrefix.size()) == kProgramPrefix) {
    line.remove_prefix(kProgramPrefix.size());
  }
  if (!systemLogGivenUp_) {
    if (systemLog_(line)) return;
    systemLogGivenUp_ = true;
  }
  if (lastResort_) static_cast<void>(lastResort_(line));
}

bool LinuxSysopDiagnostics::writeToError(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  // A standard error that takes nothing is never held for longer than the
  // console would be.
  if (bounded::writeAll({errorFd_, ::write, true, nullptr}, text).written !=
      bounded::Written::All) {
    givenUp_ = true;
    return false;
  }
  return true;
}

// The same tests as report(), in its order, and each place passed over
// with the reason.
std::string LinuxSysopDiagnostics::destination() {
  const bool toCaller = reachesTheCaller();
  if (!givenUp_ && !toCaller && !errorGoesNowhere()) {
    return "standard error, " + descriptorDescription(errorFd_);
  }
  std::string passedOver = givenUp_   ? "standard error took nothing"
                           : toCaller ? "standard error is the caller's line"
                                      : "standard error is " + descriptorDescription(errorFd_);
  if (!systemLogGivenUp_) {
    const SinkState log = systemLogProbe_();
    if (log.takesLines) return log.description + " (" + passedOver + ")";
    passedOver += "; " + log.description;
  }
  const SinkState last = lastResortProbe_();
  if (lastResort_ && last.takesLines) return last.description + " (" + passedOver + ")";
  return "nowhere (" + passedOver + "; " + last.description + ")";
}

void LinuxSysopDiagnostics::copyReport(std::string_view report, bool onConsole) {
  if (reachesTheCaller() || errorGoesNowhere() || (onConsole && isTheDescriptor(outputFd_))) return;
  static_cast<void>(bounded::writeAll({errorFd_, ::write, true, nullptr}, report));
}

}  // namespace voskelt
