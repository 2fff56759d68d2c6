#pragma once

#include <string>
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

  // For voskelt --check, which reports nothing: where report() would put a
  // line now, and why not elsewhere ("the system log (standard error is
  // the caller's line)"), or "nowhere (...)".
  [[nodiscard]] virtual std::string destination() = 0;
  // The check's report on standard error too, unless that is the caller's
  // line, goes nowhere, or is the console that `onConsole` says showed it.
  virtual void copyReport(std::string_view report, bool onConsole) = 0;
};

}  // namespace voskelt
