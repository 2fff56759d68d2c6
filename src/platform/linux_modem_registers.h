#pragma once

#include "platform/modem_registers.h"

namespace voskelt {

// The UART registers of COM1 (0x3F8-0x3FF) and COM2 (0x2F8-0x2FF), played
// on the mapped tty device through the modem-line ioctls.
class LinuxModemRegisters : public ModemRegisters {
 public:
  LinuxModemRegisters() = default;
  LinuxModemRegisters(const LinuxModemRegisters&) = delete;
  LinuxModemRegisters& operator=(const LinuxModemRegisters&) = delete;
  ~LinuxModemRegisters() override;

  std::uint8_t readPortByte(int address) override;
  void writePortByte(int address, std::uint8_t value) override;
};

}  // namespace voskelt
