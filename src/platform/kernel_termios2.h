#pragma once

#include <cstdint>
#include <optional>

namespace voskelt::kernel {

// The kernel's termios2 interface, kept apart because <asm/termbits.h> and
// <termios.h> cannot be included in one file.

// Sets the line's input and output rate to any bits-per-second value
// (BOTHER), leaving every other setting as it is. 0 or an errno value.
int setLineRate(int fd, std::uint32_t bitsPerSecond);

// The line's output rate as the kernel holds it, whatever the rate; nothing
// when the settings cannot be read. Through a pseudo-terminal's master, the
// slave's rate.
std::optional<std::uint32_t> lineRate(int fd);

}  // namespace voskelt::kernel
