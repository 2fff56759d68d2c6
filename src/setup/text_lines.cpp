/*
 * Cuts a drop file's bytes into lines and picks values out of them. Lines and words are views into
 * the caller's bytes, which must outlive them. The rate is returned as a string of its own.
 */
#include "setup/text_lines.h"

#include "platform/line_texts.h"
#include "state/caller_facts.h"

namespace voskelt {

std::vector<std::string_view> textLines(std::string_view bytes, std::size_t most) {
  std::vector<std::string_view> lines;
  while (!bytes.empty() && lines.size() < most) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // A last line without LF keeps its CR, which is dropped here as part of a line end.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    // For a line of blanks the search gives npos, and npos + 1 wraps to 0, so the line is kept as
    // an empty one and later lines keep their numbers.
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  }
  return lines;
}

std::string_view lineAt(const std::vector<std::string_view>& lines, std::size_t number) {
  return number >= 1 && number <= lines.size() ? lines[number - 1] : std::string_view{};
}

std::string_view firstWord(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  return line.substr(0, line.find_first_of(" \t"));
}

bool isNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string textFileRate(std::string_view line, RateEnd end) {
  const std::optional<std::uint32_t> rate = parseRate(line, end);
  return rate ? std::to_string(*rate) : std::string(kDefaultRate);
}

}  // namespace voskelt
