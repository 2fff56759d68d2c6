#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/port_mapping.h"
#include "platform/linux/system_log.h"
#include "platform/sysop_diagnostics.h"

namespace voskelt {

// The sysop's lines on standard error. A line is left out when standard
// error is the caller's line: the same device, pipe or socket as the one
// the caller's port maps to (with VOSKELT_COM<n>=-, standard output),
// whether or not the line is open yet, or as a standard output that the
// host may relay to the caller beside the socket it handed over. The device is compared by its
// identity, never opened. Until the port is known, or when its name maps to
// no device, it is compared with both COM1 and COM2.
//
// A line that standard error cannot take (left out, standard error closed
// or /dev/null, or given up) goes to the system log instead, until the log
// fails to take one; a line the log does not take goes to the last resort,
// if there is one.
class LinuxSysopDiagnostics : public SysopDiagnostics {
 public:
  // False when the log did not take the line.
  using SystemLog = std::function<bool(std::string_view)>;
  // What the system log or the last resort would make of a line now.
  using SinkProbe = std::function<SinkState()>;

  LinuxSysopDiagnostics(int errorFd, int outputFd,
                        const PortMapping& mapping = configuredPortMapping(),
                        SystemLog systemLog = writeToSystemLog, SystemLog lastResort = {});

  // How destination() finds out about the system log and the last resort.
  void probeSinksWith(SinkProbe systemLog, SinkProbe lastResort) {
    systemLogProbe_ = std::move(systemLog);
    lastResortProbe_ = std::move(lastResort);
  }

  void setCallerPort(std::string_view portName) override;
  void report(std::string_view line) override;
  [[nodiscard]] std::string destination() override;
  void copyReport(std::string_view report, bool onConsole) override;

 private:
  [[nodiscard]] bool reachesTheCaller() const;
  [[nodiscard]] bool isTheDevice(const std::string& device) const;
  // Whether standard error is the device, pipe or socket of `fd`.
  [[nodiscard]] bool isTheDescriptor(int fd) const;
  [[nodiscard]] bool errorGoesNowhere() const;
  // False once standard error is given up.
  bool writeToError(std::string_view line);

  int errorFd_;
  int outputFd_;
  const PortMapping& mapping_;
  SystemLog systemLog_;
  SystemLog lastResort_;
  SinkProbe systemLogProbe_ = systemLogState;
  SinkProbe lastResortProbe_ = [] { return SinkState{false, "no last resort"}; };
  std::optional<std::string> callerDevice_;
  bool givenUp_ = false;
  bool systemLogGivenUp_ = false;
};

}  // namespace voskelt
