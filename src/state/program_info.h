#pragma once

#include <optional>
#include <string_view>

namespace voskelt {

// The usage for a command text of exactly "--help" or "-h", the version for exactly
// "--version"; nothing for every other command text, which is a door run.
std::optional<std::string_view> programInfoText(std::string_view commandText);

// Writes the text to standard output; returns the exit status, 0 once all
// of it is written.
int showProgramInfo(std::string_view text);

}  // namespace voskelt
