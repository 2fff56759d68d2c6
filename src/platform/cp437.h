#pragma once

#include <string>
#include <string_view>

namespace voskelt {

// Appends `text` as a PC screen shows it: bytes 128-255 and the control
// bytes as their code page 437 glyphs in UTF-8, or, without UTF-8, each of
// them as "?": a terminal in an 8-bit mode takes 0x9B and its kin as
// controls, so no byte from a caller's record may reach it as it is.
void appendPcText(std::string& out, std::string_view text, bool utf8);

}  // namespace voskelt
