#pragma once

#include <string>
#include <string_view>

namespace voskelt {

// The text without its trailing blanks (tabs stay).
std::string trimTrailingBlanks(std::string_view text);

}  // namespace voskelt
