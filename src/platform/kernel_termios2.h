#pragma once

#include <cstdint>
#include <optional>

namespace voskelt::kernel {

// The kernel's termios2 interface, kept apart because <asm/termbits.h> and
// <termios.h> cannot be included in one file.

// Sets the line raw at any bits-per-second value: 8 data bits, no parity,
// one stop bit, CLOCAL and CREAD on, no flow control, HUPCL off. A rate
// with a Bxxx constant is set through it, so that a program reading the
// line with plain termios sees an ordinary speed; any other through
// BOTHER. One read and one write of the settings. 0 or an errno value
// (ENOTTY: not a terminal line).
int setRawLine(int fd, std::uint32_t bitsPerSecond);

// The line's output rate as the kernel holds it, whatever the rate; nothing
// when the settings cannot be read. Through a pseudo-terminal's master, the
// slave's rate.
std::optional<std::uint32_t> lineRate(int fd);

}  // namespace voskelt::kernel
