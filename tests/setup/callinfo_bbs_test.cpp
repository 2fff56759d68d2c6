// CALLINFO.BBS as each host writes it, its password never read, and the
// files its test turns away.

#include <gtest/gtest.h>

#include <string>

#include "setup/text_layouts.h"
#include "support/host_drop_files.h"
#include "support/host_sample_checks.h"

namespace voskelt::test {
namespace {

// Runs every sample from callinfoBbsSamples() through a shared check, then probes single fields
// with altered copies of the first sample. Those copies come from synchronetWith as text, which
// goes either to readAs, for the values read from it, or to isCallinfoBbs, for whether the layout
// is recognised.
class CallinfoBbsHostTest : public ::testing::TestWithParam<HostSample> {};

TEST_P(CallinfoBbsHostTest, IsReadAsTheHostMeansIt) {
  expectReadAsTheHostMeansIt(GetParam(), CallerFileLayout::CallinfoBbs);
}

INSTANTIATE_TEST_SUITE_P(Hosts, CallinfoBbsHostTest, ::testing::ValuesIn(callinfoBbsSamples()),
                         [](const auto& info) { return info.param.name; });

// Line numbers count from 1, as in the layout. The resize comes first, so a number above lineCount
// makes at() throw instead of growing the file; padding lines hold "0".
std::string synchronetWith(const std::map<int, std::string>& lines, std::size_t lineCount = 36) {
  HostFile file = callinfoBbsSamples().front().file;
  file.lines.resize(lineCount, "0");
  for (const auto& [number, text] : lines) file.lines.at(number - 1) = text;
  return file.text();
}

TEST(CallinfoBbs, ReadsLine31AsTheRateAnd38400ForNone) {
  // Leading spaces are skipped, so " 19200" gives 19200, while "0" and a word both fall back to
  // 38400.
  for (const auto& [line, rate] : std::map<std::string, std::string>{
           {"2400", "2400"}, {" 19200", "19200"}, {"0", "38400"}, {"FAST", "38400"}}) {
    EXPECT_EQ(readAs(CallerFileLayout::CallinfoBbs, synchronetWith({{31, line}})).connectRate, rate)
        << line;
  }
  // A file that stops before line 31.
  EXPECT_EQ(readAs(CallerFileLayout::CallinfoBbs, synchronetWith({}, 30)).connectRate, "38400");
}

// Matching is exact and case-sensitive: "color" does not turn ANSI on, nor "local" a local login.
TEST(CallinfoBbs, AnsiOnlyOnColorAndLocalOnlyOnLocal) {
  for (const char* colour : {"MONO", "color", "COLOUR"}) {
    EXPECT_FALSE(readAs(CallerFileLayout::CallinfoBbs, synchronetWith({{6, colour}})).ansiGraphics)
        << colour;
  }
  for (const char* where : {"REMOTE", "local", "COM0"}) {
    EXPECT_FALSE(readAs(CallerFileLayout::CallinfoBbs, synchronetWith({{28, where}})).localLogin)
        << where;
  }
}

TEST(CallinfoBbs, IsTheLayoutOnlyWith25LinesARateCodeAndColorOrMono) {
  EXPECT_TRUE(isCallinfoBbs(synchronetWith({})));
  EXPECT_TRUE(isCallinfoBbs(synchronetWith({}, 25)));
  EXPECT_TRUE(isCallinfoBbs(synchronetWith({{6, "MONO"}})));
  EXPECT_FALSE(isCallinfoBbs(synchronetWith({}, 24)));
  // An empty line, two digits and a letter are each refused as the rate code.
  for (const char* code : {"", "10", "A"}) {
    EXPECT_FALSE(isCallinfoBbs(synchronetWith({{2, code}}))) << code;
  }
  for (const char* colour : {"", "color", "ANSI"}) {
    EXPECT_FALSE(isCallinfoBbs(synchronetWith({{6, colour}}))) << colour;
  }
}

}  // namespace
}  // namespace voskelt::test
