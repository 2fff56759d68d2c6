#pragma once

#include <string_view>

#include "setup/caller_facts.h"

namespace voskelt {

// DORINFOx.DEF: 13 lines, or their first 12; icy_board's has 16.
inline constexpr std::size_t kDorinfoDefFewestLines = 12;
inline constexpr std::size_t kDorinfoDefMostLines = 16;

// Whether the text is a DORINFOx.DEF: 12 to 16 lines, line 4 "COM" and a
// number, line 5 beginning with a digit.
bool isDorinfoDef(std::string_view fileBytes);

// Lines 4, 5, 7 and 10, or in icy_board's layout 4, 5, 8 and 13; the file
// holds no password.
CallerFacts dorinfoDefFacts(std::string_view fileBytes);

}  // namespace voskelt
