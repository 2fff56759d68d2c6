#pragma once

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/port_mapping.h"
#include "platform/linux/tty_driver.h"
#include "platform/serial_channel.h"

namespace voskelt {

// The caller's line on a Linux tty device, found from the settings text's
// port name (see port_mapping.h), or on the descriptor `standardOutput`
// when the port maps to standard output: that one is set up as a line only
// when it is a terminal, and is never closed.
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

  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  // Whether the line is open on the device, pipe or socket that `fd`
  // refers to.
  [[nodiscard]] bool isOpenOn(int fd) const;

 private:
  [[nodiscard]] ErrorNumber configure(std::uint32_t bitsPerSecond);
  [[nodiscard]] ErrorNumber failed(ErrorNumber number, std::string reason);
  [[nodiscard]] ErrorNumber makeNonBlocking();
  // Closes the device, or gives standard output back as the host left it.
  void release();
  [[nodiscard]] ErrorNumber drain() const;

  TtyDriver& driver_;
  int standardOutput_;
  const PortMapping& mapping_;
  int fd_ = -1;
  bool onStandardOutput_ = false;
  // Its status flags as the host left them, while the door has changed them.
  std::optional<int> hostFlags_;
  std::string device_;
  std::string failureReason_;
};

}  // namespace voskelt
