// SFDOORS.DAT as each host writes it, its password never read, and the
// files its test turns away.

#include <gtest/gtest.h>

#include <string>

#include "setup/text_layouts.h"
#include "support/host_drop_files.h"
#include "support/host_sample_checks.h"

namespace voskelt::test {
namespace {

class SfdoorsDatHostTest : public ::testing::TestWithParam<HostSample> {};

TEST_P(SfdoorsDatHostTest, IsReadAsTheHostMeansIt) {
  expectReadAsTheHostMeansIt(GetParam(), CallerFileLayout::SfdoorsDat);
}

INSTANTIATE_TEST_SUITE_P(Hosts, SfdoorsDatHostTest, ::testing::ValuesIn(sfdoorsDatSamples()),
                         [](const auto& info) { return info.param.name; });

// Starts from the first sample, so the order of sfdoorsDatSamples() matters here. The resize comes
// before the replacements: it cuts the file or pads it with "0" to lineCount, so that a numbered
// line beyond the sample's own end can still be set. Numbers count from 1; 0 or one above
// lineCount makes at() throw.
std::string synchronetWith(const std::map<int, std::string>& lines, std::size_t lineCount = 32) {
  HostFile file = sfdoorsDatSamples().front().file;
  file.lines.resize(lineCount, "0");
  for (const auto& [number, text] : lines) file.lines.at(number - 1) = text;
  return file.text();
}

TEST(SfdoorsDat, ReadsLine5AsTheRateAnd38400ForNone) {
  // "00" falls back to 38400 just as "0" does, so a zero rate is not recognised by the single
  // character alone.
  for (const auto& [line, rate] :
       std::map<std::string, std::string>{{"2400", "2400"}, {"0", "38400"}, {"00", "38400"}}) {
    EXPECT_EQ(readAs(CallerFileLayout::SfdoorsDat, synchronetWith({{5, line}})).connectRate, rate)
        << line;
  }
}

TEST(SfdoorsDat, GreetsLine4AndTakesAnsiFromALeadingT) {
  const CallerFacts facts =
      readAs(CallerFileLayout::SfdoorsDat, synchronetWith({{4, " Mary Ann"}, {10, "T"}}));
  EXPECT_EQ(facts.firstName, "Mary");
  EXPECT_TRUE(facts.ansiGraphics);
  for (const char* graphics : {"FALSE", "true", "F"}) {
    EXPECT_FALSE(
        readAs(CallerFileLayout::SfdoorsDat, synchronetWith({{10, graphics}})).ansiGraphics)
        << graphics;
  }
}

TEST(SfdoorsDat, IsTheLayoutOnlyWith30LinesNumbersOn1_5And6AndTrueOrFalseOn10) {
  EXPECT_TRUE(isSfdoorsDat(synchronetWith({})));
  // 30 is the smallest count accepted and 29 the first refused; the helper's default of 32 lies
  // above the limit.
  EXPECT_TRUE(isSfdoorsDat(synchronetWith({}, 30)));
  EXPECT_TRUE(isSfdoorsDat(synchronetWith({{10, "FALSE"}})));
  EXPECT_FALSE(isSfdoorsDat(synchronetWith({}, 29)));
  for (const int line : {1, 5, 6}) {
    for (const char* text : {"", "-1", "one"}) {
      EXPECT_FALSE(isSfdoorsDat(synchronetWith({{line, text}}))) << line << " " << text;
    }
  }
  for (const char* graphics : {"", "YES", "true"}) {
    EXPECT_FALSE(isSfdoorsDat(synchronetWith({{10, graphics}}))) << graphics;
  }
}

}  // namespace
}  // namespace voskelt::test
