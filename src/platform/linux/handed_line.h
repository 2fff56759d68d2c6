#pragma once

#include <unistd.h>

#include <optional>
#include <string>

#include "platform/handed_line.h"
#include "platform/linux/port_mapping.h"

namespace voskelt {

// The line a host hands a door on its standard output: taking it over
// leads COM1 there in `mapping`, as VOSKELT_COM1=- does, whatever
// VOSKELT_COM1 holds.
class LinuxHandedLine : public HandedLine {
 public:
  explicit LinuxHandedLine(PortMapping& mapping, int standardOutput = STDOUT_FILENO)
      : mapping_(mapping), standardOutput_(standardOutput) {}

  [[nodiscard]] ErrorNumber takeOver(std::optional<int> socketHandle) override;
  [[nodiscard]] std::string failureReason() const override { return failureReason_; }
  [[nodiscard]] std::string choice() const override;

 private:
  PortMapping& mapping_;
  int standardOutput_;
  std::string failureReason_;
  // What the last take-over that succeeded found: told only when asked.
  enum class Taken { Nothing, TcpSocket, StandardOutput, StreamSocket };
  Taken taken_ = Taken::Nothing;
  std::optional<int> socketHandle_;
};

}  // namespace voskelt
