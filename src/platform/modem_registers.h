#pragma once

#include <cstdint>

namespace voskelt {

// Byte access to the 8250 UART's modem control (base + 4) and modem status
// (base + 6) registers, by their PC I/O address.
class ModemRegisters {
 public:
  virtual ~ModemRegisters() = default;

  virtual std::uint8_t readPortByte(int address) = 0;
  virtual void writePortByte(int address, std::uint8_t value) = 0;
};

namespace modem {
inline constexpr std::uint8_t kDtr = 0x01;
inline constexpr std::uint8_t kRts = 0x02;
inline constexpr std::uint8_t kOut1 = 0x04;
inline constexpr std::uint8_t kOut2 = 0x08;
inline constexpr std::uint8_t kLoop = 0x10;

inline constexpr std::uint8_t kDeltaCts = 0x01;
inline constexpr std::uint8_t kDeltaDsr = 0x02;
inline constexpr std::uint8_t kTrailingRi = 0x04;
inline constexpr std::uint8_t kDeltaDcd = 0x08;
inline constexpr std::uint8_t kCts = 0x10;
inline constexpr std::uint8_t kDsr = 0x20;
inline constexpr std::uint8_t kRi = 0x40;
inline constexpr std::uint8_t kDcd = 0x80;
}  // namespace modem

}  // namespace voskelt
