// DOOR32.SYS: the lines the door reads.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "setup/caller_file.h"
#include "setup/text_layouts.h"
#include "support/drop_files.h"

namespace voskelt::test {
namespace {

// change, form and name are the case's inputs: change edits a freshly built Door32Sys and form
// says how the door was started. The other fields are the facts expected back from callerFacts.
struct Door32SysCase {
  const char* name;
  std::function<void(Door32Sys&)> change;
  StartForm form;
  bool localLogin;
  std::optional<int> socketHandle;
  std::string rate;
  std::string firstName;
  bool ansi;
};

// GoogleTest finds this overload through the namespace of the case type, so it must stay beside
// the struct. A failing case is then printed by name and not as raw bytes.
void PrintTo(const Door32SysCase& c, std::ostream* os) { *os << c.name; }

class Door32SysTest : public ::testing::TestWithParam<Door32SysCase> {};

// localDisplay and hostRules have no field in the case because they must come out the same for
// each DOOR32.SYS, whatever its lines hold.
TEST_P(Door32SysTest, ReadsItsLines) {
  const Door32SysCase& c = GetParam();
  Door32Sys file;
  c.change(file);
  const CallerFacts facts = callerFacts(CallerFileLayout::Door32Sys, file.text(), c.form);
  EXPECT_EQ(facts.localLogin, c.localLogin);
  EXPECT_EQ(facts.socketHandle, c.socketHandle);
  EXPECT_EQ(facts.connectRate, c.rate);
  EXPECT_EQ(facts.firstName, c.firstName);
  EXPECT_EQ(facts.ansiGraphics, c.ansi);
  EXPECT_TRUE(facts.localDisplay);
  EXPECT_FALSE(facts.hostRules);
}

// Stands in for "no edit", since calling an empty std::function in the test body would throw.
void unchanged(Door32Sys& /*file*/) {}

// Keys are line numbers counted from 1, as the format counts them. Lines not named keep the text
// the sample file gives them.
void setLines(Door32Sys& file, const std::map<int, std::string>& lines) {
  for (const auto& [number, text] : lines) file.lines[number] = text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Door32SysTest,
    ::testing::Values(
        Door32SysCase{"TelnetWithoutHandle", unchanged, StartForm::DropFile, false, std::nullopt,
                      "38400", "John", true},
        Door32SysCase{"TelnetHandleZero",
                      [](Door32Sys& f) {
                        // Zero is a handle like any other: the expected value is 0, not nullopt.
                        setLines(f, {{2, "0"}});
                      },
                      StartForm::DropFile, false, 0, "38400", "John", true},
        Door32SysCase{"LocalTypeWithSocket",
                      [](Door32Sys& f) {
                        setLines(f, {{1, "0"}, {2, "5"}});
                      },
                      StartForm::DropFile, false, 5, "38400", "John", true},
        Door32SysCase{"LocalUnderConfiguration",
                      [](Door32Sys& f) {
                        setLines(f, {{1, "0"}});
                      },
                      StartForm::DoorConfiguration, true, std::nullopt, "38400", "John", true},
        Door32SysCase{"SerialUnderConfiguration",
                      [](Door32Sys& f) {
                        setLines(f, {{1, "1"}, {3, "19200"}});
                      },
                      StartForm::DoorConfiguration, false, std::nullopt, "19200", "John", true},
        Door32SysCase{"HandleNotANumber",
                      [](Door32Sys& f) {
                        setLines(f, {{2, "x"}});
                      },
                      StartForm::DropFile, false, std::nullopt, "38400", "John", true},
        Door32SysCase{"RateNotPositive",
                      [](Door32Sys& f) {
                        // A rate must be above zero: -5 is dropped and 38400 is used in its place.
                        setLines(f, {{3, "-5"}});
                      },
                      StartForm::DropFile, false, std::nullopt, "38400", "John", true},
        Door32SysCase{"AliasWhenNoRealName",
                      [](Door32Sys& f) {
                        setLines(f, {{6, ""}});
                      },
                      StartForm::DropFile, false, std::nullopt, "38400", "jsmith", true},
        Door32SysCase{"BlankRealName",
                      [](Door32Sys& f) {
                        setLines(f, {{6, "    "}});
                      },
                      StartForm::DropFile, false, std::nullopt, "38400", "jsmith", true},
        Door32SysCase{"Ascii",
                      [](Door32Sys& f) {
                        setLines(f, {{10, "0"}});
                      },
                      StartForm::DropFile, false, std::nullopt, "38400", "John", false},
        Door32SysCase{"Avatar",
                      [](Door32Sys& f) {
                        setLines(f, {{10, "2"}});
                      },
                      StartForm::DropFile, false, std::nullopt, "38400", "John", true},
        Door32SysCase{"Max",
                      [](Door32Sys& f) {
                        setLines(f, {{10, "4"}});
                      },
                      StartForm::DropFile, false, std::nullopt, "38400", "John", true},
        Door32SysCase{"EmulationPastMax",
                      [](Door32Sys& f) {
                        // ANSI goes with emulations such as 2 and 4 in the cases above. A 5 lies
                        // past the last one known and falls back to plain text, as 0 does.
                        setLines(f, {{10, "5"}});
                      },
                      StartForm::DropFile, false, std::nullopt, "38400", "John", false},
        Door32SysCase{"LfLineEnds", [](Door32Sys& f) { f.lineEnd = "\n"; }, StartForm::DropFile,
                      false, std::nullopt, "38400", "John", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace voskelt::test
