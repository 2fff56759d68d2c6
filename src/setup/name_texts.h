#pragma once

#include <string>
#include <string_view>

namespace voskelt {

// A configured port name without its trailing blanks, and without a colon
// after its fourth character: "COM1:" becomes "COM1".
std::string normalizedPortName(std::string_view name);

// The port name as the sysop's lines show it: without the colon that the
// settings text needs.
std::string shownPortName(std::string_view name);

// Texts from files and the command line go to the sysop's terminal and,
// in voskelt --check, to the caller's: their control bytes become "?", so
// that they cannot work either.
std::string shownSafely(std::string_view text);

}  // namespace voskelt
