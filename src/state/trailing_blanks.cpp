/*
 * Copies a text up to its last non-blank character; an all-blank text gives an empty string.
 */
#include "state/trailing_blanks.h"

namespace voskelt {

std::string trimTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

}  // namespace voskelt
