/*
 * Parses rates and COM port names without allocating; the port digits returned are a view into the
 * caller's text, which must outlive them.
 */
#include "platform/line_texts.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace voskelt {

std::optional<std::uint32_t> parseRate(std::string_view text, RateEnd end) {
  // A text of blanks alone gives npos, which min cuts to the size; removing more than the text
  // holds is undefined.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  std::uint32_t rate = 0;
  const auto [last, status] = std::from_chars(text.data(), text.data() + text.size(), rate);
  const bool ended = end == RateEnd::AnyText || last == text.data() + text.size();
  // 4294967296 fails by status as out of range; "9600,N" passes only with AnyText.
  if (status != std::errc{} || !ended || rate == 0) return std::nullopt;
  return rate;
}

std::optional<std::string_view> comPortDigits(std::string_view name, ComLetters letters) {
  constexpr std::string_view kPrefix = "COM";
  // Turns away a bare "COM", so the digits returned are never empty.
  if (name.size() <= kPrefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    const char letter = letters == ComLetters::AnyCase
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])))
                            : name[i];
    if (letter != kPrefix[i]) return std::nullopt;
  }
  const std::string_view digits = name.substr(kPrefix.size());
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return digits;
}

}  // namespace voskelt
