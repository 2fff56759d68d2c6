#pragma once

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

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
                              int standardOutput = STDOUT_FILENO)
      : driver_(driver), standardOutput_(standardOutput) {}
  LinuxSerialChannel(const LinuxSerialChannel&) = delete;
  LinuxSerialChannel& operator=(const LinuxSerialChannel&) = delete;
  ~LinuxSerialChannel() override;

  [[nodiscard]] ErrorNumber open(std::string_view settings, int bufferLength) override;
  [[nodiscard]] ErrorNumber write(std::string_view text) override;
  [[nodiscard]] ErrorNumber writeLine(std::string_view text) override;
  [[nodiscard]] ErrorNumber close() override;

  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  // Whether the line is open on the device, pipe or socket that `fd`
  // refers to.
  [[nodiscard]] bool isOpenOn(int fd) const;

 private:
  [[nodiscard]] ErrorNumber configure(std::uint32_t bitsPerSecond) const;
  [[nodiscard]] ErrorNumber makeNonBlocking();
  // Closes the device, or gives standard output back as the host left it.
  void release();
  [[nodiscard]] ErrorNumber drain() const;
  // How long sending this many bytes may take before the line counts as stuck.
  [[nodiscard]] std::chrono::milliseconds transferBudget(std::size_t bytes) const;

  TtyDriver& driver_;
  int standardOutput_;
  int fd_ = -1;
  bool onStandardOutput_ = false;
  // Its status flags as the host left them, while the door has changed them.
  std::optional<int> hostFlags_;
  std::uint32_t bitsPerSecond_ = 0;
};

}  // namespace voskelt
