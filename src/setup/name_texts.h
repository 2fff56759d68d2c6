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

}  // namespace voskelt
