/*
 * Reads files of the source tree as raw bytes and flattens a manual page into one line of plain
 * text. The page comes through the same reader, so a missing one gives empty text, not an error.
 */
#include "support/source_texts.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

namespace voskelt::test {

std::string sourceFile(const std::string& name) {
  std::ifstream in(std::string(VOSKELT_SOURCE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string manualText(const std::string& name) {
  const std::string page = sourceFile(name);
  std::string text;
  std::size_t start = 0;
  while (start < page.size()) {
    const std::size_t end = std::min(page.find('\n', start), page.size());
    std::string_view line = std::string_view(page).substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.front() == '.') {
      const std::size_t blank = line.find(' ');
      // A request keeps its arguments: ".SH NAME" adds "NAME", while ".PP" adds only the joining
      // blank.
      line = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'f') {
        i += 2;  // \fB, \fI, \fR, \fP
        continue;
      }
      // Other backslashes are dropped alone, so "\-" reads "-".
      if (line[i] != '\\') text += line[i];
    }
    text += ' ';
  }
  return text;
}

}  // namespace voskelt::test
