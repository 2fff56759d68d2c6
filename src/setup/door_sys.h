#pragma once

#include <string_view>

#include "setup/caller_facts.h"

namespace voskelt {

// DOOR.SYS, as most of today's hosts write it: 52 lines, or its first 31.
inline constexpr std::size_t kDoorSysLines = 31;

// Whether the text is a DOOR.SYS: a first line of "COM" and a number, with
// or without its colon, and at least 31 lines.
bool isDoorSys(std::string_view fileBytes);

// Lines 1, 2, 6, 10 and 20 only: line 14 holds the caller's password and
// 12-13, 32-34 and 50 other private facts, and none of them is copied.
CallerFacts doorSysFacts(std::string_view fileBytes);

}  // namespace voskelt
