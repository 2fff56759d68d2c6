#pragma once

#include <string>
#include <string_view>

namespace voskelt {

// Appends `text` as a PC screen shows it: bytes 128-255 and the control
// bytes as their code page 437 glyphs in UTF-8, or, without UTF-8, the
// high bytes unchanged and each control byte as "?", so that no byte from a
// caller's record can work the local terminal.
void appendPcText(std::string& out, std::string_view text, bool utf8);

}  // namespace voskelt
