#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace voskelt::kernel {

// The kernel's own tty headers, kept to kernel_tty.cpp because <asm/termios.h>
// and <termios.h> cannot be included in one file. termios2 is the only form
// that holds a rate without a Bxxx constant.

// Sets the line raw at any bits-per-second value: 8 data bits, no parity,
// one stop bit, CLOCAL and CREAD on, no flow control, HUPCL off. A rate
// with a Bxxx constant is set through it, so that a program reading the
// line with plain termios sees an ordinary speed; any other through
// BOTHER. One read and one write of the settings. 0 or an errno value
// (ENOTTY: not a terminal line).
int setRawLine(int fd, std::uint32_t bitsPerSecond);

// A line's settings as the kernel holds them (struct termios2).
struct LineSettings {
  std::uint32_t inputFlags = 0;
  std::uint32_t outputFlags = 0;
  std::uint32_t controlFlags = 0;
  std::uint32_t localFlags = 0;
  std::uint32_t inputRate = 0;
  std::uint32_t outputRate = 0;
  std::uint8_t discipline = 0;
  std::array<std::uint8_t, 19> controlCharacters{};

  bool operator==(const LineSettings&) const = default;
};

// Nothing when the settings cannot be read. Through a pseudo-terminal's
// master, the slave's settings.
std::optional<LineSettings> lineSettings(int fd);

// Puts back settings that lineSettings read, at once: 0 or an errno value.
int setLineSettings(int fd, const LineSettings& settings);

// HUPCL off, at once, where it is on, so that the door's close leaves DTR
// raised: 0 or an errno value.
int keepDtrOnClose(int fd);

// The line's output rate, whatever the rate.
std::optional<std::uint32_t> lineRate(int fd);

}  // namespace voskelt::kernel
