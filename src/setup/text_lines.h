#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace voskelt {

// The lines of a text drop file, as views of its bytes: a line ends at LF,
// a CR before it is dropped, and so are its trailing blanks; a last line
// without its end is a line. At most `most` lines are cut.
std::vector<std::string_view> textLines(std::string_view bytes, std::size_t most);

// Line `number` (from 1); empty past the last.
std::string_view lineAt(const std::vector<std::string_view>& lines, std::size_t number);

// The first word: leading blanks skipped, up to the next blank or tab.
std::string_view firstWord(std::string_view line);

// Whether the text is a number: decimal digits and nothing else.
bool isNumber(std::string_view text);

// The rate a text drop file's line gives: a positive number, with blanks
// before it; kDefaultRate for anything else.
std::string textFileRate(std::string_view line);

}  // namespace voskelt
