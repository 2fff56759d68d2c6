/*
 * Checks log text whose times are not known beforehand by matching its shape. expectLogLines turns
 * the expected line into a pattern with open digits, cuts the log at each CR LF and matches piece
 * by piece. startsWithLogStamp walks a fixed shape one character at a time.
 */
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "harness/escape.h"

namespace voskelt::test {

namespace {

// `text` against a pattern in which '#' stands for one decimal digit.
bool matchesWithDigits(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool digit = text[at] >= '0' && text[at] <= '9';
    if (pattern[at] == '#' ? !digit : text[at] != pattern[at]) return false;
  }
  return true;
}

}  // namespace

void expectLogLines(const std::string& log, int error, int label, std::size_t count,
                    const std::string& before, const std::vector<std::string>& dates) {
  // Returns on a mismatch, so the substr below cannot start past the end of a shorter log.
  ASSERT_EQ(log.substr(0, before.size()), before) << harness::escapeBytes(log);
  std::string rest = log.substr(before.size());
  const std::string head = " ERROR  ";
  const std::string pattern = head + std::to_string(error) + "  AT LINE  " + std::to_string(label) +
                              "  ON ##-##-#### AT ##:##:##\r\n";
  for (std::size_t number = 1; number <= count; ++number) {
    const std::size_t end = rest.find("\r\n");
    ASSERT_NE(end, std::string::npos)
        << "line " << number << " of " << count << " in " << harness::escapeBytes(log);
    std::string line = rest.substr(0, end + 2);
    rest.erase(0, end + 2);
    // Any number is accepted by writing 0 over it: " ERROR  57  AT" becomes " ERROR  0  AT", which
    // the pattern for error 0 fits.
    if (error == 0 && line.compare(0, head.size(), head) == 0) {
      line.replace(head.size(), line.find(' ', head.size()) - head.size(), "0");
    }
    EXPECT_TRUE(matchesWithDigits(line, pattern)) << harness::escapeBytes(line);
    if (dates.empty()) continue;
    // A matching line is as long as the pattern, so the date lies at the same offset in both.
    const std::string date = line.substr(pattern.find(" ON ") + 4, 10);
    EXPECT_NE(std::find(dates.begin(), dates.end(), date), dates.end()) << date;
  }
  // With a count of 0 this alone requires that nothing follows `before`.
  EXPECT_EQ(rest, "") << harness::escapeBytes(log);
}

bool startsWithLogStamp(std::string_view text) {
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // "Mmm dd hh:mm:ss ": a month, the day padded with a blank, the time.
  constexpr std::string_view kShape = "Mmm _d dd:dd:dd ";
  if (text.size() < kShape.size()) return false;
  const std::size_t month = kMonths.find(text.substr(0, 3));
  // Names start at multiples of 3: "Feb" is found at 3, while "anF" is found at 1 and turned away.
  if (month == std::string_view::npos || month % 3 != 0) return false;
  for (std::size_t i = 3; i < kShape.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    switch (kShape[i]) {
      case 'd':
        if (!digit) return false;
        break;
      case '_':
        if (!digit && c != ' ') return false;
        break;
      default:
        if (c != kShape[i]) return false;
    }
  }
  return true;
}

}  // namespace voskelt::test
