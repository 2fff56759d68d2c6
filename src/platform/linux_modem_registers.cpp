/*
 * Touches no device: a read gives 0xFF, so carrier looks present, and writes are dropped.
 */
#include "platform/linux_modem_registers.h"

namespace voskelt {

LinuxModemRegisters::~LinuxModemRegisters() = default;

std::uint8_t LinuxModemRegisters::readPortByte(int /*address*/) { return 0xFF; }
void LinuxModemRegisters::writePortByte(int /*address*/, std::uint8_t /*value*/) {}

}  // namespace voskelt
