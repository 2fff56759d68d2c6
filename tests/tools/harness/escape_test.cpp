/*
 * Compares escapeBytes with a table of raw and expected strings, covering empty input, printable
 * text, each named escape, and NUL, 0x7F and high bytes, which must come out as hex.
 */
#include "harness/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace voskelt::test {
namespace {

TEST(EscapeBytesTest, ControlAndHighBytesAreSpelledOut) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain text", "plain text"},
      {"\x1b[1;32;40m", R"(\e[1;32;40m)"},
      {"\r\n\f", R"(\r\n\f)"},
      {"a\\b", R"(a\\b)"},
      {std::string("\0\x07\x7f\x80\xff", 5), R"(\x00\x07\x7F\x80\xFF)"},
  };
  for (const auto& [bytes, escaped] : cases) EXPECT_EQ(harness::escapeBytes(bytes), escaped);
}

}  // namespace
}  // namespace voskelt::test
