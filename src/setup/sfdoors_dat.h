#pragma once

#include <string_view>

#include "setup/caller_facts.h"

namespace voskelt {

// SFDOORS.DAT: 32 lines, or 39 as icy_board writes it.
inline constexpr std::size_t kSfdoorsDatFewestLines = 30;

// Whether the text is an SFDOORS.DAT: at least 30 lines, lines 1, 5 and 6
// numbers (the user's, the rate, the port), line 10 beginning "T" or "F".
bool isSfdoorsDat(std::string_view fileBytes);

// Lines 4, 5 and 10 only: line 3 holds the caller's password, 31 and 32
// the phone number and city, and none of them is copied. No line tells a
// local login.
CallerFacts sfdoorsDatFacts(std::string_view fileBytes);

}  // namespace voskelt
