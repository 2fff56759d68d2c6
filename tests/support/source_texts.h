#pragma once

#include <string>

namespace voskelt::test {

// A file of the source tree (README.md, man/voskelt.1.in, ...) as its bytes;
// empty when there is none.
std::string sourceFile(const std::string& name);

// A manual page of the source tree as it reads: its requests and font
// changes dropped, its lines joined by blanks.
std::string manualText(const std::string& name);

}  // namespace voskelt::test
