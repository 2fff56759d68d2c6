#pragma once

#include <optional>
#include <string>

#include "platform/error_numbers.h"

namespace voskelt {

// The caller's line of a door started with its drop file: the host hands it
// over instead of naming a port.
class HandedLine {
 public:
  virtual ~HandedLine() = default;

  // Makes COM1 the line the host handed the door: its standard output when
  // that is a terminal, a pipe or a socket; otherwise the descriptor
  // `socketHandle` names (DOOR32.SYS line 2) when it is a connected stream
  // socket. kDeviceUnavailable when neither; failureReason() then says what
  // standard output (and that descriptor) is.
  [[nodiscard]] virtual ErrorNumber takeOver(std::optional<int> socketHandle) = 0;
  [[nodiscard]] virtual std::string failureReason() const = 0;
};

}  // namespace voskelt
