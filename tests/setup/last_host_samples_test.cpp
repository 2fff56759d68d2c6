// The hosts' TRIBBS.SYS, DOORFILE.SR, UTIDOOR.TXT, XTRN.DAT, CURRUSER.BBS
// and JUMPER.DAT samples have the shapes their writers give them: the
// samples a reader of each is to be held to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "setup/text_lines.h"
#include "support/door_fixture.h"
#include "support/host_drop_files.h"

namespace voskelt::test {
namespace {

using Lines = std::vector<std::string_view>;

bool isYesNo(std::string_view line) { return line == "Y" || line == "N"; }
bool isTrueFalse(std::string_view line) { return line == "TRUE" || line == "FALSE"; }
bool isFlag(std::string_view line) { return line == "0" || line == "1" || line == "-1"; }
bool isDate(std::string_view line) {
  return line.size() == 8 && line[2] == '/' && line[5] == '/' && isNumber(line.substr(0, 2)) &&
         isNumber(line.substr(3, 2)) && isNumber(line.substr(6, 2));
}
bool numbersOn(const Lines& lines, std::initializer_list<std::size_t> numbers) {
  return std::all_of(numbers.begin(), numbers.end(),
                     [&lines](std::size_t n) { return isNumber(lineAt(lines, n)); });
}

bool isTribbsSys(const Lines& lines) {
  if (lines.size() < 18 || lines.size() > 19 || !numbersOn(lines, {1, 4, 7}) ||
      !isYesNo(lineAt(lines, 5)) || !isYesNo(lineAt(lines, 6))) {
    return false;
  }
  if (isDate(lineAt(lines, 10))) {
    return numbersOn(lines, {11, 12, 13, 14}) && isYesNo(lineAt(lines, 15)) &&
           isYesNo(lineAt(lines, 16));
  }
  // icy_board's, a line earlier from line 10 on.
  return numbersOn(lines, {10, 11, 12, 13}) && isYesNo(lineAt(lines, 14)) &&
         isYesNo(lineAt(lines, 15));
}

bool isDoorfileSr(const Lines& lines) {
  if (!isFlag(lineAt(lines, 2)) || !isFlag(lineAt(lines, 3))) return false;
  if (lines.size() == 8) return numbersOn(lines, {4, 5, 6, 7});
  return lines.size() == 9 && !isNumber(lineAt(lines, 4)) && numbersOn(lines, {5, 6, 7, 8});
}

bool isUtidoorTxt(const Lines& lines) {
  return lines.size() == 5 && numbersOn(lines, {2, 3, 4, 5});
}

bool isXtrnDat(const Lines& lines) {
  const std::string_view ansi = lineAt(lines, 10);
  if (lines.size() < 51 || !numbersOn(lines, {7, 8, 9, 32}) ||
      (ansi != "Yes" && ansi != "Mono" && ansi != "No")) {
    return false;
  }
  return lines.size() == 51 + std::stoul(std::string(lineAt(lines, 32)));
}

bool isCurruserBbs(const Lines& lines) {
  const std::string_view graphics = lineAt(lines, 14);
  return lines.size() == 14 && numbersOn(lines, {2, 3, 6, 7, 13}) && lineAt(lines, 8) == "N" &&
         lineAt(lines, 9) == "8" && lineAt(lines, 10) == "1" &&
         (graphics == "ANSI" || graphics == "IBM" || graphics == "NONE");
}

bool isJumperDat(const Lines& lines) {
  if (lines.size() != 17 || !numbersOn(lines, {4, 8, 9, 10, 11})) return false;
  for (std::size_t n = 12; n <= 17; ++n) {
    if (!isTrueFalse(lineAt(lines, n))) return false;
  }
  return true;
}

std::string upperCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct Layout {
  const char* name;
  std::vector<HostSample> samples;
  std::function<bool(const Lines&)> shape;
};

std::vector<Layout> everyLayout() {
  return {{"TRIBBS.SYS", tribbsSysSamples(), isTribbsSys},
          {"DOORFILE.SR", doorfileSrSamples(), isDoorfileSr},
          {"UTIDOOR.TXT", utidoorTxtSamples(), isUtidoorTxt},
          {"XTRN.DAT", xtrnDatSamples(), isXtrnDat},
          {"CURRUSER.BBS", curruserBbsSamples(), isCurruserBbs},
          {"JUMPER.DAT", jumperDatSamples(), isJumperDat}};
}

TEST(LastHostSamples, EachHasTheShapeOfItsLayoutAndNoneAnothers) {
  const std::vector<Layout> layouts = everyLayout();
  for (const Layout& layout : layouts) {
    ASSERT_FALSE(layout.samples.empty()) << layout.name;
    for (const HostSample& sample : layout.samples) {
      SCOPED_TRACE(std::string(layout.name) + " " + sample.name);
      EXPECT_EQ(upperCased(sample.fileName), layout.name);
      const std::string text = sample.file.text();
      const Lines lines = textLines(text, 100);
      EXPECT_TRUE(layout.shape(lines));
      // UTIDOOR.TXT is too plain to tell by content: its name tells it.
      for (const Layout& other : layouts) {
        if (&other != &layout && std::string_view(layout.name) != "UTIDOOR.TXT") {
          EXPECT_FALSE(other.shape(lines)) << "also " << other.name;
        }
      }
    }
  }
}

// Each private line holds a text of its own, none of it greeted, so that a
// leak of it shows.
TEST(LastHostSamples, PrivateLinesHoldTextsOfTheirOwn) {
  for (const Layout& layout : everyLayout()) {
    for (const HostSample& sample : layout.samples) {
      SCOPED_TRACE(std::string(layout.name) + " " + sample.name);
      for (const int line : sample.unreadLines) {
        ASSERT_LE(static_cast<std::size_t>(line), sample.file.lines.size());
        const std::string& secret = sample.file.lines.at(line - 1);
        EXPECT_FALSE(secret.empty()) << "line " << line;
        // A gender letter is too short to tell a leak by.
        if (secret.size() < 3) continue;
        EXPECT_FALSE(holdsPieceOf(sample.firstName, secret)) << "line " << line;
      }
    }
  }
}

// The password's line holds a fake one where the host writes the real one.
TEST(LastHostSamples, TribbsSysHoldsThePasswordOnLine3) {
  for (const HostSample& sample : tribbsSysSamples()) {
    const std::string& password = sample.file.lines.at(2);
    EXPECT_TRUE(password == kHostFilePassword || password == "SECRET") << sample.name;
    EXPECT_NE(std::find(sample.unreadLines.begin(), sample.unreadLines.end(), 3),
              sample.unreadLines.end())
        << sample.name;
  }
}

// Synchronet's TRIBBS.SYS has 19 lines with the birth date on 10,
// icy_board's 18 with the node there; icy_board's DOORFILE.SR has the city
// as a ninth line, and Synchronet's the blank after its ANSI flag.
TEST(LastHostSamples, EachHostsVariantIsItsOwn) {
  for (const HostSample& sample : tribbsSysSamples()) {
    const std::string text = sample.file.text();
    const Lines lines = textLines(text, 100);
    const bool icyBoard = sample.name.rfind("IcyBoard", 0) == 0;
    EXPECT_EQ(lines.size(), icyBoard ? 18U : 19U) << sample.name;
    EXPECT_EQ(isDate(lineAt(lines, 10)), !icyBoard) << sample.name;
  }
  for (const HostSample& sample : doorfileSrSamples()) {
    const bool icyBoard = sample.name.rfind("IcyBoard", 0) == 0;
    EXPECT_EQ(sample.file.lines.size(), icyBoard ? 9U : 8U) << sample.name;
    if (sample.name.rfind("Synchronet", 0) == 0) {
      EXPECT_EQ(sample.file.lines.at(1).back(), ' ') << sample.name;
    }
  }
  for (const HostSample& sample : utidoorTxtSamples()) {
    EXPECT_EQ(sample.file.lines.front(), upperCased(sample.file.lines.front())) << sample.name;
  }
}

// As each writer ends its lines: Synchronet LF for a native door and CR LF
// for a DOS door, icy_board CR LF, GameSrv CR LF with none after the last.
TEST(LastHostSamples, LinesEndAsEachWriterEndsThem) {
  for (const Layout& layout : everyLayout()) {
    for (const HostSample& sample : layout.samples) {
      SCOPED_TRACE(std::string(layout.name) + " " + sample.name);
      const std::string text = sample.file.text();
      const bool dos = sample.name.find("DosDoor") != std::string::npos;
      if (sample.name.rfind("Synchronet", 0) == 0) {
        EXPECT_EQ(text.find("\r\n") != std::string::npos, dos);
        EXPECT_EQ(text.back(), '\n');
      } else if (sample.name.rfind("IcyBoard", 0) == 0) {
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
      } else {
        ASSERT_EQ(sample.name.rfind("GameSrv", 0), 0U);
        EXPECT_NE(text.back(), '\n');
        EXPECT_NE(text.find("\r\n"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace voskelt::test
