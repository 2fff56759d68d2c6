#pragma once

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/line_kind.h"
#include "platform/linux/port_mapping.h"
#include "platform/linux/tty_driver.h"
#include "platform/serial_channel.h"

namespace voskelt {

// The caller's line, found from the settings text's port name (see
// port_mapping.h): a tty device the door opens, or the descriptor
// `standardOutput` when the port maps to standard output (line_kind.h).
class LinuxSerialChannel : public SerialChannel {
 public:
  explicit LinuxSerialChannel(TtyDriver& driver = kernelTtyDriver(),
                              int standardOutput = STDOUT_FILENO,
                              const PortMapping& mapping = configuredPortMapping())
      : driver_(driver), standardOutput_(standardOutput), mapping_(mapping) {}
  LinuxSerialChannel(const LinuxSerialChannel&) = delete;
  LinuxSerialChannel& operator=(const LinuxSerialChannel&) = delete;
  ~LinuxSerialChannel() override;

  [[nodiscard]] ErrorNumber open(std::string_view settings, int bufferLength) override;
  [[nodiscard]] ErrorNumber write(std::string_view text) override;
  [[nodiscard]] ErrorNumber writeLine(std::string_view text) override;
  [[nodiscard]] ErrorNumber close() override;
  [[nodiscard]] std::string device() const override { return device_; }
  [[nodiscard]] std::string failureReason() const override { return failureReason_; }
  [[nodiscard]] std::string lineDescription() const override;

  [[nodiscard]] bool isOpen() const { return line_ != nullptr; }
  // Whether the line is open on the device, pipe or socket that `fd`
  // refers to.
  [[nodiscard]] bool isOpenOn(int fd) const;
  // Whether the caller of the open line also sees what goes to `fd`: the
  // line is open on it, or it is the standard output that the host may
  // relay to the caller beside the socket it handed over.
  [[nodiscard]] bool callerSees(int fd) const;
  // The open line for the modem registers, when it is COM<number>'s (see
  // LineKind::share); null otherwise.
  [[nodiscard]] std::unique_ptr<LineKind> shareLine(int number) const;

 private:
  [[nodiscard]] ErrorNumber failed(ErrorNumber number, std::string reason);
  [[nodiscard]] ErrorNumber failed(LineFailure failure);
  [[nodiscard]] ErrorNumber drain() const;

  TtyDriver& driver_;
  int standardOutput_;
  const PortMapping& mapping_;
  std::unique_ptr<LineKind> line_;
  std::optional<int> lineNumber_;  // the n of the open line's COM<n>
  bool handedOver_ = false;        // the open line is a descriptor the host handed over
  std::uint32_t rate_ = 0;
  std::string device_;
  std::string failureReason_;
};

}  // namespace voskelt
