#pragma once

#include <string_view>

namespace voskelt {

// Lines for the sysop beside the notices (standard error on Linux, else the
// system log): which file or device failed, and why. They must never reach the caller, so the
// service learns the caller's port as soon as the door knows it, and leaves
// out every line that would go out on the caller's line.
class SysopDiagnostics {
 public:
  virtual ~SysopDiagnostics() = default;

  // The configured port name as the line will be opened, such as "COM1".
  virtual void setCallerPort(std::string_view portName) = 0;
  // One line, without its line end.
  virtual void report(std::string_view line) = 0;
};

}  // namespace voskelt
