#pragma once

#include <string>
#include <string_view>

namespace voskelt::harness {

// The bytes with ESC as \e, CR \r, LF \n, FF \f, the backslash as \\ and
// every other control or non-ASCII byte as \xHH.
std::string escapeBytes(std::string_view bytes);

}  // namespace voskelt::harness
