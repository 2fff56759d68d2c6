#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace voskelt {

// What may follow a rate's digits.
enum class RateEnd {
  TextEnd,  // nothing: the whole text is the rate
  AnyText,  // anything: the rate is the text's leading number
};

// The rate a text gives: a positive decimal number below 2^32 after any
// blanks, with no sign; nothing for anything else.
std::optional<std::uint32_t> parseRate(std::string_view text, RateEnd end);

// How a COM port's name may spell "COM".
enum class ComLetters { Capitals, AnyCase };

// The digits of a port name "COM<digits>", as spelled ("COM07" gives "07");
// nothing for any other name.
std::optional<std::string_view> comPortDigits(std::string_view name, ComLetters letters);

}  // namespace voskelt
