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

  // Makes COM1 the line the host handed the door: the descriptor
  // `socketHandle` names (DOOR32.SYS line 2) when it is a connected TCP
  // socket; else its standard output when that is a terminal, a pipe or a
  // socket; else that descriptor when it is any connected stream socket.
  // kDeviceUnavailable when none; failureReason() then says what standard
  // output (and that descriptor) is. Asked again with a handle once the
  // drop file is read, it may move COM1 from standard output to the socket.
  [[nodiscard]] virtual ErrorNumber takeOver(std::optional<int> socketHandle) = 0;
  [[nodiscard]] virtual std::string failureReason() const = 0;
  // For voskelt --check: why the last take-over that succeeded took the
  // line it took, as a sysop would say it.
  [[nodiscard]] virtual std::string choice() const = 0;
};

}  // namespace voskelt
