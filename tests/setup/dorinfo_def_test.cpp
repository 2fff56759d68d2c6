// DORINFOx.DEF as each host writes it, icy_board's shifted layout among
// them, and the files its test turns away.

#include <gtest/gtest.h>

#include <string>

#include "setup/text_layouts.h"
#include "support/host_drop_files.h"
#include "support/host_sample_checks.h"

namespace voskelt::test {
namespace {

class DorinfoDefHostTest : public ::testing::TestWithParam<HostSample> {};

// The sample carries its own expected facts, so a further host is covered by adding a sample and
// no test code.
TEST_P(DorinfoDefHostTest, IsReadAsTheHostMeansIt) {
  expectReadAsTheHostMeansIt(GetParam(), CallerFileLayout::DorinfoDef);
}

INSTANTIATE_TEST_SUITE_P(Hosts, DorinfoDefHostTest, ::testing::ValuesIn(dorinfoDefSamples()),
                         [](const auto& info) { return info.param.name; });

// A Synchronet file with some lines given other texts.
std::string synchronetWith(const std::map<int, std::string>& lines, std::size_t lineCount = 12) {
  // Copies the file out of the first sample, so that sample has to stay first: the tests below
  // rely on its line texts.
  HostFile file = dorinfoDefSamples().front().file;
  // Cuts the file to lineCount lines or fills it up with "-1" lines, which lets a caller test the
  // limits on the line count.
  file.lines.resize(lineCount, "-1");
  for (const auto& [number, text] : lines) file.lines.at(number - 1) = text;
  return file.text();
}

TEST(DorinfoDef, ReadsTheRateAsItsLeadingNumberAnd38400ForNone) {
  // "  2400 BAUD,N,8,1" gives 2400, as blanks before the number are skipped. Zero and 99999999999,
  // which is too large for a 32-bit int, both give 38400.
  for (const auto& [line, rate] :
       std::map<std::string, std::string>{{"19200 BAUD-R,N,8,1", "19200"},
                                          {"  2400 BAUD,N,8,1", "2400"},
                                          {"0 BAUD,N,8,1", "38400"},
                                          {"99999999999 BAUD", "38400"},
                                          {"9600", "9600"}}) {
    EXPECT_EQ(readAs(CallerFileLayout::DorinfoDef, synchronetWith({{5, line}})).connectRate, rate)
        << line;
  }
}

TEST(DorinfoDef, GreetsTheFirstWordAndTakesAnythingButZeroForAnsi) {
  const CallerFacts facts =
      readAs(CallerFileLayout::DorinfoDef, synchronetWith({{7, "  MARY ANN"}, {10, "X"}}));
  EXPECT_EQ(facts.firstName, "MARY");
  EXPECT_TRUE(facts.ansiGraphics);
  EXPECT_TRUE(readAs(CallerFileLayout::DorinfoDef, synchronetWith({{10, ""}})).ansiGraphics);
}

// Only an empty line 6 with 0 on 7 is icy_board's layout: a caller named 0
// on an unshifted file is greeted so.
TEST(DorinfoDef, IsShiftedOnlyByAnEmptyLine6AndZeroOn7) {
  const CallerFacts unshifted =
      readAs(CallerFileLayout::DorinfoDef, synchronetWith({{7, "0"}, {8, "JANE"}, {10, "0"}}));
  EXPECT_EQ(unshifted.firstName, "0");
  EXPECT_FALSE(unshifted.ansiGraphics);
  const CallerFacts shifted =
      readAs(CallerFileLayout::DorinfoDef,
             synchronetWith({{6, ""}, {7, "0"}, {8, "JANE"}, {10, "0"}, {13, "1"}}, 16));
  EXPECT_EQ(shifted.firstName, "JANE");
  EXPECT_TRUE(shifted.ansiGraphics);
}

TEST(DorinfoDef, IsTheLayoutOnlyWithTwelveToSixteenLinesAPortAndARate) {
  // 12 and 16 lines are the two ends of the accepted range; 11 and 17 lie just outside it.
  EXPECT_TRUE(isDorinfoDef(synchronetWith({})));
  EXPECT_TRUE(isDorinfoDef(synchronetWith({}, 16)));
  EXPECT_TRUE(isDorinfoDef(synchronetWith({{4, "COM12"}})));
  EXPECT_FALSE(isDorinfoDef(synchronetWith({}, 11)));
  EXPECT_FALSE(isDorinfoDef(synchronetWith({}, 17)));
  // The port must be capital COM followed by digits, with nothing before or after: even a colon or
  // a leading blank refuses the file.
  for (const char* port : {"COM", "com1", "COM1:", " COM1", "LOCAL", ""}) {
    EXPECT_FALSE(isDorinfoDef(synchronetWith({{4, port}}))) << port;
  }
  // Recognising is stricter than reading: a blank before the rate refuses the file here, though
  // the rate reader above skips such blanks.
  for (const char* rate : {"BAUD 38400", " 38400 BAUD", ""}) {
    EXPECT_FALSE(isDorinfoDef(synchronetWith({{5, rate}}))) << rate;
  }
}

TEST(DorinfoDef, LocalLoginOnlyOnCom0) {
  for (const auto& [port, local] :
       std::map<std::string, bool>{{"COM0", true}, {"COM1", false}, {"COM2", false}}) {
    const std::string file = synchronetWith({{4, port}});
    EXPECT_EQ(readAs(CallerFileLayout::DorinfoDef, file).localLogin, local) << port;
  }
}

}  // namespace
}  // namespace voskelt::test
