// DOOR.SYS: the lines the door reads, and the private ones it never copies.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "setup/caller_file.h"
#include "setup/text_layouts.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"

namespace voskelt::test {
namespace {

// change and form are inputs, as the edit to a sample DOOR.SYS and the way the door was started;
// the fields after them are the expected facts.
struct DoorSysCase {
  const char* name;
  std::function<void(DoorSys&)> change;
  StartForm form;
  bool localLogin;
  std::string rate;
  bool localDisplay;
  std::string firstName;
  bool ansi;
};

void PrintTo(const DoorSysCase& c, std::ostream* os) { *os << c.name; }

class DoorSysTest : public ::testing::TestWithParam<DoorSysCase> {};

// A DOOR.SYS gives no socket handle and no host rules in any case, so both are checked here and
// not per case.
TEST_P(DoorSysTest, ReadsItsLinesAndNeverThePrivateOnes) {
  const DoorSysCase& c = GetParam();
  DoorSys file;
  c.change(file);
  const CallerFacts facts = callerFacts(CallerFileLayout::DoorSys, file.text(), c.form);
  EXPECT_EQ(facts.localLogin, c.localLogin);
  EXPECT_EQ(facts.connectRate, c.rate);
  EXPECT_EQ(facts.localDisplay, c.localDisplay);
  EXPECT_EQ(facts.firstName, c.firstName);
  EXPECT_EQ(facts.ansiGraphics, c.ansi);
  EXPECT_FALSE(facts.hostRules);
  EXPECT_EQ(facts.socketHandle, std::nullopt);
  // These are the private lines. Their texts are taken from the file as edited, and no piece of
  // one may turn up in the two facts that hold free text, the first name and the rate.
  for (const int line : {12, 13, 14, 32, 33, 34, 50}) {
    EXPECT_FALSE(holdsPieceOf(facts.firstName + facts.connectRate, file.lines.at(line)))
        << "line " << line;
  }
}

void unchanged(DoorSys& /*file*/) {}

INSTANTIATE_TEST_SUITE_P(
    Files, DoorSysTest,
    ::testing::Values(
        DoorSysCase{"Remote", unchanged, StartForm::DoorConfiguration, false, "38400", true, "JOHN",
                    true},
        DoorSysCase{"Lf31Lines",
                    [](DoorSys& f) {
                      // The short form of 31 lines, ended by a bare line feed, must give the same
                      // facts as the full file with CR LF.
                      f.lineCount = 31;
                      f.lineEnd = "\n";
                    },
                    StartForm::DropFile, false, "38400", true, "JOHN", true},
        DoorSysCase{"LocalUnderConfiguration", [](DoorSys& f) { f.lines[1] = "COM0:"; },
                    StartForm::DoorConfiguration, true, "38400", true, "JOHN", true},
        DoorSysCase{"LocalWithoutColon", [](DoorSys& f) { f.lines[1] = "COM0"; },
                    StartForm::DoorConfiguration, true, "38400", true, "JOHN", true},
        DoorSysCase{"LocalMarkIgnoredWithDropFile", [](DoorSys& f) { f.lines[1] = "COM0:"; },
                    StartForm::DropFile, false, "38400", true, "JOHN", true},
        DoorSysCase{"SevenBitAsciiCaller",
                    [](DoorSys& f) {
                      f.lines[20] = "7E";
                      f.lines[6] = "N";
                    },
                    StartForm::DropFile, false, "38400", false, "JOHN", false},
        DoorSysCase{"NoGraphics", [](DoorSys& f) { f.lines[20] = "NG"; }, StartForm::DropFile,
                    false, "38400", true, "JOHN", false},
        DoorSysCase{"GraphicsWithTrailingBlanks", [](DoorSys& f) { f.lines[20] = "GR   "; },
                    StartForm::DropFile, false, "38400", true, "JOHN", true},
        DoorSysCase{"Rate57600", [](DoorSys& f) { f.lines[2] = "57600"; }, StartForm::DropFile,
                    false, "57600", true, "JOHN", true},
        DoorSysCase{"RateNotANumber", [](DoorSys& f) { f.lines[2] = "FAST"; }, StartForm::DropFile,
                    false, "38400", true, "JOHN", true},
        DoorSysCase{"RateZero", [](DoorSys& f) { f.lines[2] = "0"; }, StartForm::DropFile, false,
                    "38400", true, "JOHN", true},
        DoorSysCase{"NameWithLeadingBlanks", [](DoorSys& f) { f.lines[10] = "   mary\tann"; },
                    StartForm::DropFile, false, "38400", true, "mary", true},
        DoorSysCase{"NameWithControlBytes", [](DoorSys& f) { f.lines[10] = "J\x1B\xFFn Smith"; },
                    StartForm::DropFile, false, "38400", true, "J\x1B\xFFn", true},
        DoorSysCase{"EmptyName", [](DoorSys& f) { f.lines[10] = ""; }, StartForm::DropFile, false,
                    "38400", true, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace voskelt::test
