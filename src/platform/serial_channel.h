#pragma once

#include <string>
#include <string_view>

#include "platform/error_numbers.h"

namespace voskelt {

// The caller's line: opened once from a settings text such as
// "COM1:14400,N,8,1,CS,DS", then only written to.
class SerialChannel {
 public:
  virtual ~SerialChannel() = default;

  [[nodiscard]] virtual ErrorNumber open(std::string_view settings, int bufferLength) = 0;
  [[nodiscard]] virtual ErrorNumber write(std::string_view text) = 0;
  // The text, then the channel's own line end.
  [[nodiscard]] virtual ErrorNumber writeLine(std::string_view text) = 0;
  // Closing a channel that is not open does nothing.
  [[nodiscard]] virtual ErrorNumber close() = 0;

  // For the sysop: the device that the settings' port name maps to, as a
  // sysop would name it (empty before the open, or when the name maps to
  // none), and why the last call that failed did, such as "No such device
  // or address".
  [[nodiscard]] virtual std::string device() const = 0;
  [[nodiscard]] virtual std::string failureReason() const = 0;
  // For voskelt --check: what the open line is and what led the port to it,
  // as a sysop would say it ("/dev/ttyUSB0, a device at 38400 bits/s;
  // COM1 is VOSKELT_COM1"); empty when the line is not open.
  [[nodiscard]] virtual std::string lineDescription() const = 0;
};

}  // namespace voskelt
