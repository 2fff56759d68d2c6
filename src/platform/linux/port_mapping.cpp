/*
 * Maps port names and numbers to device paths, and I/O addresses to UART registers. Names are
 * reduced to a number first, so both ways in end at the same lookup: the handed-over line for port
 * 1, then the environment variable, then the default ttyS path.
 */
#include "platform/linux/port_mapping.h"

#include <charconv>
#include <cstdlib>

#include "platform/line_texts.h"

namespace voskelt {

std::optional<int> comPortNumber(std::string_view portName) {
  const std::optional<std::string_view> spelled = comPortDigits(portName, ComLetters::AnyCase);
  if (!spelled) return std::nullopt;
  const std::string_view digits = *spelled;
  int number = 0;
  const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars reports a number too big for int in `status`, and stops early at a non-digit, which
  // leaves `end` short; 0 is refused since ports count from 1.
  if (status != std::errc{} || end != digits.data() + digits.size() || number < 1) {
    return std::nullopt;
  }
  return number;
}

std::string comDevicePath(int number) {
  const std::string variable = "VOSKELT_COM" + std::to_string(number);
  const char* mapped = std::getenv(variable.c_str());
  if (mapped != nullptr && *mapped != '\0') return mapped;
  // Ports count from 1 and ttyS devices from 0: COM2 is /dev/ttyS1.
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::string PortMapping::comDevicePath(int number) const {
  if (number == 1 && handed_) return std::string(kStandardOutputDevice);
  return voskelt::comDevicePath(number);
}

std::optional<std::string> PortMapping::portDevicePath(std::string_view portName) const {
  const std::optional<int> number = comPortNumber(portName);
  if (!number) return std::nullopt;
  return comDevicePath(*number);
}

// Must test in the same order as comDevicePath, an empty variable counting as unset, or it would
// name the wrong source.
std::string PortMapping::origin(int number) const {
  if (number == 1 && handed_) return "the line handed over";
  std::string variable = "VOSKELT_COM" + std::to_string(number);
  const char* mapped = std::getenv(variable.c_str());
  if (mapped != nullptr && *mapped != '\0') return variable;
  return variable + " unset";
}

const PortMapping& configuredPortMapping() {
  static const PortMapping mapping;
  return mapping;
}

std::optional<UartRegister> uartRegister(int address) {
  struct Block {
    int base;
    int port;
  };
  constexpr Block kBlocks[] = {{0x3F8, 1}, {0x2F8, 2}};
  for (const Block& block : kBlocks) {
    // Address 0x3FE gives port 1, offset 6.
    if (address >= block.base && address < block.base + 8) {
      return UartRegister{block.port, address - block.base};
    }
  }
  return std::nullopt;
}

}  // namespace voskelt
