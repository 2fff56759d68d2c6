// The hosts' TRIBBS.SYS, DOORFILE.SR, UTIDOOR.TXT, XTRN.DAT, CURRUSER.BBS
// and JUMPER.DAT samples have the shapes their writers give them: the
// samples a reader of each is to be held to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "setup/caller_file.h"
#include "setup/text_lines.h"
#include "support/door_fixture.h"
#include "support/host_drop_files.h"
#include "support/host_sample_checks.h"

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

// Each file as its host writes it is read as the host means it, and ten
// other texts on any private line change no fact (the host tables of
// TRIBBS.SYS and the classic doors' files are in their own tests).
class LastHostFileTest : public ::testing::TestWithParam<HostSample> {};

TEST_P(LastHostFileTest, IsReadAsTheHostMeansIt) {
  const HostSample& sample = GetParam();
  const std::optional<CallerFileLayout> layout = layoutNamed(sample.fileName);
  ASSERT_TRUE(layout.has_value()) << sample.fileName;
  expectReadAsTheHostMeansIt(sample, *layout);
}

std::vector<HostSample> lastHostSamples() {
  std::vector<HostSample> all;
  for (const Layout& layout : everyLayout()) {
    if (std::string_view(layout.name) == "TRIBBS.SYS") continue;
    for (HostSample sample : layout.samples) {
      std::string label(layout.name);
      label.erase(std::remove(label.begin(), label.end(), '.'), label.end());
      sample.name = label + sample.name;
      all.push_back(std::move(sample));
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Hosts, LastHostFileTest, ::testing::ValuesIn(lastHostSamples()),
                         [](const auto& info) { return info.param.name; });

// The lines the readers take: DOORFILE.SR's ANSI "1" alone ("-1" is not
// known, so plain), XTRN.DAT's rate after its programs else the DTE rate,
// JUMPER.DAT's first name else the whole name, UTIDOOR.TXT's connect rate
// else the DTE rate.
TEST(LastHostFiles, EachReaderTakesItsLinesAndItsFallbacks) {
  struct Case {
    const char* name;
    CallerFileLayout layout;
    HostFile file;
    std::map<int, std::string> changed;
    std::string expected;  // factsText's name, ansi and rate
  };
  const auto first = [](const std::vector<HostSample>& samples) { return samples.front().file; };
  const std::vector<Case> cases = {
      {"DoorfileAnsiUnknown",
       CallerFileLayout::DoorfileSr,
       first(doorfileSrSamples()),
       {{2, "-1"}},
       "Dark 0 38400"},
      {"DoorfileAnsiOne",
       CallerFileLayout::DoorfileSr,
       first(doorfileSrSamples()),
       {{2, "1"}},
       "Dark 1 38400"},
      {"DoorfileRateOnLine5",
       CallerFileLayout::DoorfileSr,
       first(doorfileSrSamples()),
       {{5, "2400"}},
       "Dark 1 2400"},
      {"DoorfileNoRate",
       CallerFileLayout::DoorfileSr,
       first(doorfileSrSamples()),
       {{5, "0"}},
       "Dark 1 38400"},
      {"XtrnConnectRateAfterTwoPrograms",
       CallerFileLayout::XtrnDat,
       first(xtrnDatSamples()),
       {{47, "2400"}, {22, "9600"}},
       "Dark 1 2400"},
      {"XtrnDteRateWithoutConnectRate",
       CallerFileLayout::XtrnDat,
       first(xtrnDatSamples()),
       {{47, ""}, {22, "9600"}},
       "Dark 1 9600"},
      {"XtrnNoRateAtAll",
       CallerFileLayout::XtrnDat,
       first(xtrnDatSamples()),
       {{47, "0"}, {22, "0"}},
       "Dark 1 38400"},
      {"XtrnNoAnsi",
       CallerFileLayout::XtrnDat,
       first(xtrnDatSamples()),
       {{10, "No"}},
       "Dark 0 30000"},
      {"JumperWholeNameWithoutFirstName",
       CallerFileLayout::JumperDat,
       first(jumperDatSamples()),
       {{5, ""}, {3, "Mary Ann Smith"}},
       "Mary 1 57600"},
      {"JumperFirstNameBeforeWholeName",
       CallerFileLayout::JumperDat,
       first(jumperDatSamples()),
       {{5, "Ann"}, {3, "Mary Ann Smith"}},
       "Ann 1 57600"},
      {"CurruserNoGraphics",
       CallerFileLayout::CurruserBbs,
       first(curruserBbsSamples()),
       {{14, "NONE"}},
       "John 0 57600"},
      {"CurruserRateOnLine7",
       CallerFileLayout::CurruserBbs,
       first(curruserBbsSamples()),
       {{7, "19200"}},
       "John 1 19200"},
      {"UtidoorDteRateWithoutConnectRate",
       CallerFileLayout::UtidoorTxt,
       first(utidoorTxtSamples()),
       {{2, ""}, {4, "9600"}},
       "JOHN 0 9600"},
      {"UtidoorConnectRate",
       CallerFileLayout::UtidoorTxt,
       first(utidoorTxtSamples()),
       {{2, "2400"}, {4, "9600"}},
       "JOHN 0 2400"},
  };
  for (const Case& c : cases) {
    HostFile file = c.file;
    for (const auto& [number, text] : c.changed) file.lines.at(number - 1) = text;
    const CallerFacts facts = readAs(c.layout, file.text());
    EXPECT_EQ(facts.firstName + " " + std::to_string(facts.ansiGraphics) + " " + facts.connectRate,
              c.expected)
        << c.name;
  }
}

// A local mark only where the note's hosts write one: DOORFILE.SR's port 0
// (not in icy_board's, whose port is always 1), UTIDOOR.TXT's port 0;
// XTRN.DAT's port 0 is a door on standard I/O, its caller on the line.
TEST(LastHostFiles, OnlyPortZeroOfDoorfileSrAndUtidoorTxtIsALocalLogin) {
  HostFile doorfile = doorfileSrSamples().front().file;
  doorfile.lines.at(5) = "0";
  EXPECT_TRUE(readAs(CallerFileLayout::DoorfileSr, doorfile.text()).localLogin);
  HostFile icyDoorfile = doorfileSrSamples().back().file;
  ASSERT_EQ(icyDoorfile.lines.size(), 9U);
  for (const int line : {6, 7}) {
    HostFile changed = icyDoorfile;
    changed.lines.at(line - 1) = "0";
    EXPECT_FALSE(readAs(CallerFileLayout::DoorfileSr, changed.text()).localLogin) << line;
  }
  HostFile utidoor = utidoorTxtSamples().front().file;
  utidoor.lines.at(2) = "0";
  EXPECT_TRUE(readAs(CallerFileLayout::UtidoorTxt, utidoor.text()).localLogin);
  utidoor.lines.at(2) = "00";
  EXPECT_FALSE(readAs(CallerFileLayout::UtidoorTxt, utidoor.text()).localLogin);
  for (const HostSample& sample : xtrnDatSamples()) {
    EXPECT_FALSE(readAs(CallerFileLayout::XtrnDat, sample.file.text()).localLogin) << sample.name;
  }
  for (const auto& samples : {jumperDatSamples(), curruserBbsSamples()}) {
    for (HostSample sample : samples) {
      for (std::string& line : sample.file.lines) {
        if (line == "1" || line == "57600") line = "0";
      }
      const std::optional<CallerFileLayout> layout = layoutNamed(sample.fileName);
      EXPECT_FALSE(readAs(*layout, sample.file.text()).localLogin) << sample.name;
    }
  }
}

// Five lines of a name and numbers are too plain a shape to take any file
// for a UTIDOOR.TXT that its name does not call one: such a file stays
// what it was before (in a door configuration, a 1988 record).
TEST(LastHostFiles, AUtidoorTxtIsToldByItsNameAlone) {
  const CallerFileReader& row = callerFileReader(CallerFileLayout::UtidoorTxt);
  EXPECT_FALSE(row.contentTellsLayout);
  for (const HostSample& sample : utidoorTxtSamples()) {
    ASSERT_TRUE(row.fits(sample.file.text())) << sample.name;
    EXPECT_EQ(layoutNamed(sample.fileName), CallerFileLayout::UtidoorTxt) << sample.name;
    EXPECT_EQ(layoutOf(sample.file.text()), CallerFileLayout::Pcboard1988) << sample.name;
  }
}

// icy_board's shifted TRIBBS.SYS: its rate on line 12, no local mark.
TEST(LastHostFiles, IcyBoardsTribbsSysIsReadAsItsVariant) {
  HostFile icy;
  for (const HostSample& sample : tribbsSysSamples()) {
    if (sample.name == "IcyBoardFirstUser") icy = sample.file;
  }
  ASSERT_EQ(icy.lines.size(), 18U);
  icy.lines.at(11) = "2400";
  EXPECT_EQ(readAs(CallerFileLayout::TribbsSys, icy.text()).connectRate, "2400");
  icy.lines.at(11) = "0";
  EXPECT_FALSE(readAs(CallerFileLayout::TribbsSys, icy.text()).localLogin);
  EXPECT_EQ(readAs(CallerFileLayout::TribbsSys, icy.text()).connectRate, "38400");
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
        // A gender letter is too short to tell a leak by; GameSrv writes
        // the alias on DOORFILE.SR's real-name line too.
        if (secret.size() < 3 || secret == sample.file.lines.front()) continue;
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
