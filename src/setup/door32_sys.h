#pragma once

#include <string_view>

#include "setup/caller_facts.h"

namespace voskelt {

// DOOR32.SYS: 11 lines, no password.
inline constexpr std::size_t kDoor32SysLines = 11;

// Whether the text is a DOOR32.SYS: a first line of one digit, and at
// least 11 lines.
bool isDoor32Sys(std::string_view fileBytes);

// The console always echoes: the file has no line for it.
CallerFacts door32SysFacts(std::string_view fileBytes);

}  // namespace voskelt
