#pragma once

#include <string_view>

#include "setup/caller_facts.h"

namespace voskelt {

// CALLINFO.BBS: 31 lines, or 36 with the ones newer hosts add.
inline constexpr std::size_t kCallinfoBbsFewestLines = 25;

// Whether the text is a CALLINFO.BBS: at least 25 lines, line 2 one digit
// (the rate's code), line 6 "COLOR" or "MONO".
bool isCallinfoBbs(std::string_view fileBytes);

// Lines 1, 6, 28 and 31 only: line 7 holds the caller's password, 17 the
// phone number and 30 the birth date, and none of them is copied.
CallerFacts callinfoBbsFacts(std::string_view fileBytes);

}  // namespace voskelt
