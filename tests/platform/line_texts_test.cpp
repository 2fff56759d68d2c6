// The two numbers the hosts' texts give of a line: the rate (of a drop
// file's line, a record's field, the settings text) and the COM port's.

#include "platform/line_texts.h"

#include <gtest/gtest.h>

namespace voskelt::test {
namespace {

// Each text is parsed twice, so what follows the digits is all that can tell the two modes apart:
// "9600bps" gives nothing when the text must end after the number, and 9600 when any text may
// follow. One trailing blank already counts as following text, as "9600 " shows.
TEST(LineTexts, RateIsAPositiveDecimalNumberAfterBlanks) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> whole;    // RateEnd::TextEnd
    std::optional<std::uint32_t> leading;  // RateEnd::AnyText
  };
  // Leading zeros do not make a number octal: "0300" is 300. Spaces may precede the digits, but a
  // tab or a sign may not. Zero is refused in both modes, and the value must fit 32 bits:
  // 4294967295 is taken, while 4294967296 gives nothing instead of wrapping round to 0.
  for (const Case& c : {
           Case{"38400", 38400, 38400},
           Case{"  57600", 57600, 57600},
           Case{"0300", 300, 300},
           Case{"115200", 115200, 115200},
           Case{"4294967295", 4294967295U, 4294967295U},
           Case{"9600bps", std::nullopt, 9600},
           Case{"96 00", std::nullopt, 96},
           Case{"9600 ", std::nullopt, 9600},
           Case{"1440", 1440, 1440},
           Case{"\t9600", std::nullopt, std::nullopt},
           Case{"0", std::nullopt, std::nullopt},
           Case{"0000", std::nullopt, std::nullopt},
           Case{"00x", std::nullopt, std::nullopt},
           Case{"", std::nullopt, std::nullopt},
           Case{"   ", std::nullopt, std::nullopt},
           Case{"-1", std::nullopt, std::nullopt},
           Case{"+9600", std::nullopt, std::nullopt},
           Case{"4294967296", std::nullopt, std::nullopt},
           Case{"99999999999", std::nullopt, std::nullopt},
           Case{"Local", std::nullopt, std::nullopt},
           Case{"LOCA", std::nullopt, std::nullopt},
       }) {
    EXPECT_EQ(parseRate(c.text, RateEnd::TextEnd), c.whole) << "'" << c.text << "'";
    EXPECT_EQ(parseRate(c.text, RateEnd::AnyText), c.leading) << "'" << c.text << "'";
  }
}

// The answer is the digits as text and not a number, so "07" keeps its zero and "0" is an answer
// too. A blank before the name, or a colon or blank after the digits, leaves no answer at all.
TEST(LineTexts, ComPortDigitsAreAsSpelledAfterComInTheLettersAsked) {
  struct Case {
    const char* name;
    std::optional<std::string_view> capitals;  // ComLetters::Capitals
    std::optional<std::string_view> anyCase;   // ComLetters::AnyCase
  };
  for (const Case& c : {
           Case{"COM1", "1", "1"},
           Case{"COM0", "0", "0"},
           Case{"COM07", "07", "07"},
           Case{"COM12", "12", "12"},
           Case{"com2", std::nullopt, "2"},
           Case{"Com3", std::nullopt, "3"},
           Case{"cOM4", std::nullopt, "4"},
           Case{"COM", std::nullopt, std::nullopt},
           Case{"COM:", std::nullopt, std::nullopt},
           Case{"COM1:", std::nullopt, std::nullopt},
           Case{"COM-1", std::nullopt, std::nullopt},
           Case{"COM+1", std::nullopt, std::nullopt},
           Case{" COM1", std::nullopt, std::nullopt},
           Case{"COM1 ", std::nullopt, std::nullopt},
           Case{"COMA", std::nullopt, std::nullopt},
           Case{"LPT1", std::nullopt, std::nullopt},
           Case{"CM1", std::nullopt, std::nullopt},
           Case{"", std::nullopt, std::nullopt},
       }) {
    // The mode matters only for names with a small letter among the three, such as "cOM4"; the
    // other rows must agree.
    EXPECT_EQ(comPortDigits(c.name, ComLetters::Capitals), c.capitals) << c.name;
    EXPECT_EQ(comPortDigits(c.name, ComLetters::AnyCase), c.anyCase) << c.name;
  }
}

}  // namespace
}  // namespace voskelt::test
