// TRIBBS.SYS as each host writes it, and the files its test turns away.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "setup/text_layouts.h"
#include "support/host_drop_files.h"
#include "support/host_sample_checks.h"

namespace voskelt::test {
namespace {

class TribbsSysHostTest : public ::testing::TestWithParam<HostSample> {};

TEST_P(TribbsSysHostTest, IsReadAsTheHostMeansIt) {
  expectReadAsTheHostMeansIt(GetParam(), CallerFileLayout::TribbsSys);
}

INSTANTIATE_TEST_SUITE_P(Hosts, TribbsSysHostTest, ::testing::ValuesIn(tribbsSysSamples()),
                         [](const auto& info) { return info.param.name; });

// Cuts or pads the first sample to lineCount lines, with "0" as padding, and only then puts in the
// numbered lines, so a replacement can also fall on a padded line. Numbers count from 1 and must
// not exceed lineCount, or at() throws.
std::string synchronetWith(const std::map<int, std::string>& lines, std::size_t lineCount = 19) {
  HostFile file = tribbsSysSamples().front().file;
  file.lines.resize(lineCount, "0");
  for (const auto& [number, text] : lines) file.lines.at(number - 1) = text;
  return file.text();
}

TEST(TribbsSys, ReadsLine13AsTheRateAnd38400ForNone) {
  // An empty line, a zero and a word such as "KB" take the same fallback; a rate is kept only when
  // it is a positive number.
  for (const auto& [line, rate] : std::map<std::string, std::string>{{"2400", "2400"},
                                                                     {"115200", "115200"},
                                                                     {"0", "38400"},
                                                                     {"", "38400"},
                                                                     {"KB", "38400"}}) {
    EXPECT_EQ(readAs(CallerFileLayout::TribbsSys, synchronetWith({{13, line}})).connectRate, rate)
        << line;
  }
}

// Only 0 on line 13 is a local login: Synchronet's timed events.
TEST(TribbsSys, ALocalLoginIsARateOf0) {
  EXPECT_TRUE(readAs(CallerFileLayout::TribbsSys, synchronetWith({{13, "0"}})).localLogin);
  // "00" has the value zero and yet is no local login, so the line is compared as text and not as
  // a number. The empty line and "LOCAL" also leave the caller remote, although an empty line
  // gives the same fallback rate as "0".
  for (const char* rate : {"00", "30000", "", "LOCAL"}) {
    EXPECT_FALSE(readAs(CallerFileLayout::TribbsSys, synchronetWith({{13, rate}})).localLogin)
        << rate;
  }
  // The port on line 12, which Synchronet writes 1 even for a local caller.
  EXPECT_FALSE(readAs(CallerFileLayout::TribbsSys, synchronetWith({{12, "0"}})).localLogin);
}

TEST(TribbsSys, GreetsTheFirstWordOfLine2AndTakesAnsiFromYOnLine6) {
  // The two leading blanks and the second word make sure the name is found by word and not by
  // column.
  const CallerFacts facts =
      readAs(CallerFileLayout::TribbsSys, synchronetWith({{2, "  Mary Ann"}, {6, "Y"}}));
  EXPECT_EQ(facts.firstName, "Mary");
  EXPECT_TRUE(facts.ansiGraphics);
  EXPECT_TRUE(facts.localDisplay);
  // Only a capital "Y" standing alone turns ANSI on; "YES" is not accepted for its first letter,
  // unlike the leading T of SFDOORS.DAT.
  for (const char* ansi : {"N", "y", "YES", ""}) {
    EXPECT_FALSE(readAs(CallerFileLayout::TribbsSys, synchronetWith({{6, ansi}})).ansiGraphics)
        << ansi;
  }
  // Line 5 is the expert flag, not the graphics.
  EXPECT_FALSE(
      readAs(CallerFileLayout::TribbsSys, synchronetWith({{5, "Y"}, {6, "N"}})).ansiGraphics);
}

TEST(TribbsSys, IsTheLayoutOnlyWith18Or19LinesNumbersOn1_4And7AndYOrNOn5And6) {
  EXPECT_TRUE(isTribbsSys(synchronetWith({})));
  // The count is bounded on both sides: 18 and the default 19 pass, while 17 and 20, one step
  // outside each end, are refused.
  EXPECT_TRUE(isTribbsSys(synchronetWith({}, 18)));
  EXPECT_TRUE(isTribbsSys(synchronetWith({{5, "Y"}, {6, "N"}})));
  EXPECT_FALSE(isTribbsSys(synchronetWith({}, 17)));
  EXPECT_FALSE(isTribbsSys(synchronetWith({}, 20)));
  for (const int line : {1, 4, 7}) {
    // Empty, signed and spelled-out values each fail the digits-only rule, and one bad line is
    // enough to refuse the file.
    for (const char* text : {"", "-1", "one"}) {
      EXPECT_FALSE(isTribbsSys(synchronetWith({{line, text}}))) << line << " " << text;
    }
  }
  for (const int line : {5, 6}) {
    // The flags must be exactly Y or N. A lower-case "y" refuses the whole file here, whereas the
    // reader, when told the layout, just takes it as no ANSI.
    for (const char* text : {"", "y", "YES", "1"}) {
      EXPECT_FALSE(isTribbsSys(synchronetWith({{line, text}}))) << line << " " << text;
    }
  }
}

}  // namespace
}  // namespace voskelt::test
