// CHAIN.TXT as each host writes it, and the files its test turns away.

#include <gtest/gtest.h>

#include <string>

#include "setup/text_layouts.h"
#include "support/host_drop_files.h"
#include "support/host_sample_checks.h"

namespace voskelt::test {
namespace {

// Checks the reading of CHAIN.TXT on whole host samples and on variants of one sample. The
// variants differ from the first entry of chainTxtSamples() in chosen lines or in length, so a
// failure points at the line under test. readAs shows what a variant yields, and isChainTxt
// whether it is accepted as this layout.
class ChainTxtHostTest : public ::testing::TestWithParam<HostSample> {};

TEST_P(ChainTxtHostTest, IsReadAsTheHostMeansIt) {
  expectReadAsTheHostMeansIt(GetParam(), CallerFileLayout::ChainTxt);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ChainTxtHostTest, ::testing::ValuesIn(chainTxtSamples()),
                         [](const auto& info) { return info.param.name; });

std::string synchronetWith(const std::map<int, std::string>& lines, std::size_t lineCount = 30) {
  HostFile file = chainTxtSamples().front().file;
  file.lines.resize(lineCount, "0");
  for (const auto& [number, text] : lines) file.lines.at(number - 1) = text;
  return file.text();
}

// The whole line must be a number after leading spaces: "  115200" is taken, but "14400 BPS" is
// not cut down to 14400 and gives 38400.
TEST(ChainTxt, ReadsLine20AsTheRateAnd38400ForKbOrNone) {
  for (const auto& [line, rate] : std::map<std::string, std::string>{{"2400", "2400"},
                                                                     {"  115200", "115200"},
                                                                     {"KB", "38400"},
                                                                     {"0", "38400"},
                                                                     {"14400 BPS", "38400"},
                                                                     {"", "38400"}}) {
    EXPECT_EQ(readAs(CallerFileLayout::ChainTxt, synchronetWith({{20, line}})).connectRate, rate)
        << line;
  }
}

TEST(ChainTxt, GreetsTheRealNameOrTheAliasWhenThereIsNone) {
  EXPECT_EQ(readAs(CallerFileLayout::ChainTxt, synchronetWith({{2, "ALIAS"}, {3, "  MARY ANN"}}))
                .firstName,
            "MARY");
  EXPECT_EQ(
      readAs(CallerFileLayout::ChainTxt, synchronetWith({{2, "DARK STAR"}, {3, "   "}})).firstName,
      "DARK");
}

TEST(ChainTxt, AnsiOnlyOnOneAndLocalOnlyOnZero) {
  for (const char* ansi : {"0", "2", "Y", ""}) {
    EXPECT_FALSE(readAs(CallerFileLayout::ChainTxt, synchronetWith({{14, ansi}})).ansiGraphics)
        << ansi;
  }
  // The line is compared as text, not as a number: "00" is not a local login, and neither is an
  // empty line.
  for (const char* remote : {"1", "", "00"}) {
    EXPECT_FALSE(readAs(CallerFileLayout::ChainTxt, synchronetWith({{15, remote}})).localLogin)
        << remote;
  }
}

// Thirty lines is a minimum, so 37 pass and 29 do not. User number 0 is valid, but a sign or a
// trailing letter is refused.
TEST(ChainTxt, IsTheLayoutOnlyWithThirtyLinesAUserNumberAnd8N1) {
  EXPECT_TRUE(isChainTxt(synchronetWith({})));
  EXPECT_TRUE(isChainTxt(synchronetWith({}, 37)));
  EXPECT_TRUE(isChainTxt(synchronetWith({{1, "0"}})));
  EXPECT_TRUE(isChainTxt(synchronetWith({{1, "1234"}})));
  EXPECT_FALSE(isChainTxt(synchronetWith({}, 29)));
  for (const char* user : {"", "-1", "SYSOP", "1a"}) {
    EXPECT_FALSE(isChainTxt(synchronetWith({{1, user}}))) << user;
  }
  // Mutineer writes 0 there.
  for (const char* parity : {"0", "8n1", "7E1", ""}) {
    EXPECT_FALSE(isChainTxt(synchronetWith({{30, parity}}))) << parity;
  }
}

}  // namespace
}  // namespace voskelt::test
