// The text drop files' line, word and rate rules.

#include "setup/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voskelt::test {
namespace {

TEST(TextLines, EndAtLfWithOrWithoutCrAndLoseTheirTrailingBlanks) {
  struct Case {
    std::string bytes;
    std::vector<std::string_view> lines;
  };
  // A CR is dropped only directly before an LF, so "a\rb\n" stays one line and an unfinished "a\r"
  // keeps its CR. Trailing blanks are spaces alone, since the tab survives, and leading spaces are
  // kept. An empty file has no lines, but "\n\n" has two empty ones.
  for (const Case& c : {
           Case{"", {}},
           Case{"a\r\nb\r\n", {"a", "b"}},
           Case{"a\nb\n", {"a", "b"}},
           Case{"a\nb", {"a", "b"}},
           Case{"a  \r\n  b \n", {"a", "  b"}},
           Case{"a\rb\n", {"a\rb"}},
           Case{"\n\n", {"", ""}},
           Case{"a\r", {"a\r"}},
           Case{"tab\t\n", {"tab\t"}},
       }) {
    EXPECT_EQ(textLines(c.bytes, 100), c.lines) << c.bytes;
  }
  // The second argument caps the number of lines, so "c" is not returned.
  EXPECT_EQ(textLines("a\nb\nc\n", 2), (std::vector<std::string_view>{"a", "b"}));
}

TEST(TextLines, LineAtCountsFromOneAndIsEmptyPastTheEnd) {
  const std::vector<std::string_view> lines = {"one", "two"};
  EXPECT_EQ(lineAt(lines, 1), "one");
  EXPECT_EQ(lineAt(lines, 2), "two");
  EXPECT_EQ(lineAt(lines, 3), "");
  EXPECT_EQ(lineAt(lines, 0), "");
}

TEST(TextLines, NumberIsDigitsAndNothingElse) {
  // 4294967296 is 2^32: the check looks at the characters and does not depend on the value fitting
  // 32 bits.
  for (const char* number : {"0", "1", "0042", "4294967296"})
    EXPECT_TRUE(isNumber(number)) << number;
  for (const char* other : {"", " 1", "1 ", "-1", "+1", "1a", "COM1"}) {
    EXPECT_FALSE(isNumber(other)) << other;
  }
}

TEST(TextLines, FirstWordSkipsLeadingBlanksAndEndsAtABlankOrTab) {
  EXPECT_EQ(firstWord("John Smith"), "John");
  EXPECT_EQ(firstWord("   john\tsmith"), "john");
  EXPECT_EQ(firstWord("\tJOHN"), "JOHN");
  EXPECT_EQ(firstWord("Cher"), "Cher");
  EXPECT_EQ(firstWord("   "), "");
  EXPECT_EQ(firstWord(""), "");
  // Control and high bytes belong to the word; only a blank or a tab ends it.
  EXPECT_EQ(firstWord("J\x01\xFFn x"), "J\x01\xFFn");
}

// The rule of every text drop file: a rate that is not a positive number
// is 38400.
TEST(TextLines, RateIsAPositiveNumberOr38400) {
  struct Case {
    const char* line;
    const char* rate;
  };
  // The result is the number written afresh, so "0300" gives "300". Digits alone are not enough:
  // 99999999999 is too large for a rate and falls back like text does.
  for (const Case& c : {
           Case{"38400", "38400"},
           Case{"  57600", "57600"},
           Case{"0300", "300"},
           Case{"115200", "115200"},
           Case{"0", "38400"},
           Case{"", "38400"},
           Case{"-1", "38400"},
           Case{"+9600", "38400"},
           Case{"9600bps", "38400"},
           Case{"99999999999", "38400"},
           Case{"Local", "38400"},
       }) {
    EXPECT_EQ(textFileRate(c.line), c.rate) << c.line;
  }
}

}  // namespace
}  // namespace voskelt::test
