#pragma once

#include <string_view>

#include "setup/caller_facts.h"

namespace voskelt {

// CHAIN.TXT, WWIV's: 30 lines, or more after them.
inline constexpr std::size_t kChainTxtLines = 30;

// Whether the text is a CHAIN.TXT: at least 30 lines, the first a number,
// line 30 "8N1".
bool isChainTxt(std::string_view fileBytes);

// Lines 2, 3, 14, 15 and 20: the caller's age and gender (5 and 6) are
// never read.
CallerFacts chainTxtFacts(std::string_view fileBytes);

}  // namespace voskelt
