#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace voskelt {

enum class ColorSlot { Green, Cyan, Red, Magenta, Yellow, White };

inline constexpr std::size_t kColorSlotCount = 6;

struct ColorSlotTraits {
  int localForeground;        // PC text colour, on background 0
  std::string_view ansiTail;  // the SGR sequence after its escape byte
};

[[nodiscard]] constexpr std::size_t slotIndex(ColorSlot slot) {
  return static_cast<std::size_t>(slot);
}

inline constexpr std::array<ColorSlotTraits, kColorSlotCount> kColorSlots = {{
    {10, "[1;32;40m"},  // Green
    {11, "[1;36;40m"},  // Cyan
    {12, "[1;31;40m"},  // Red
    {13, "[1;35;40m"},  // Magenta
    {14, "[1;33;40m"},  // Yellow
    {15, "[1;37;40m"},  // White
}};

// SGR 0: a terminal's own colours and attributes again.
inline constexpr std::string_view kAnsiOwnColors = "\x1b[0m";

// The caller's colour sequence of each slot; all empty for a caller
// without ANSI graphics.
using Palette = std::array<std::string, kColorSlotCount>;

}  // namespace voskelt
