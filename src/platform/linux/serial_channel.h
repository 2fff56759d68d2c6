#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/tty_driver.h"
#include "platform/serial_channel.h"

namespace voskelt {

// The caller's line on a Linux tty device, found from the settings text's
// port name (see port_mapping.h).
class LinuxSerialChannel : public SerialChannel {
 public:
  explicit LinuxSerialChannel(TtyDriver& driver = kernelTtyDriver()) : driver_(driver) {}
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
  // Whether the line is open on the device that `fd` refers to.
  [[nodiscard]] bool isOpenOn(int fd) const;

 private:
  [[nodiscard]] ErrorNumber configure(std::uint32_t bitsPerSecond);
  [[nodiscard]] ErrorNumber failed(ErrorNumber number, std::string reason);
  [[nodiscard]] ErrorNumber drain() const;

  TtyDriver& driver_;
  int fd_ = -1;
  std::string device_;
  std::string failureReason_;
};

}  // namespace voskelt
