/*
 * Runs the door on various command texts and checks how each divides into a configuration path and
 * a door name. The remaining tests cover an empty text and a missing name. The fixtures build on
 * DoorTest, so the host files are in place before a run, and state() can be read only after one.
 */
#include <gtest/gtest.h>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

struct SplitCase {
  const char* commandText;
  const char* doorName;
  const char* configPath;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.commandText << '"'; }

class CommandLineSplitTest : public DoorTest, public ::testing::WithParamInterface<SplitCase> {};

// The exit status goes unchecked: CHESS.CFG is not among the files the fixture writes, yet the
// split must still be in the state record.
TEST_P(CommandLineSplitTest, KeepsDoorNameAndConfigPath) {
  const SplitCase& c = GetParam();
  runDoor(c.commandText);
  EXPECT_EQ(state().doorName, c.doorName);
  EXPECT_EQ(state().configPath, c.configPath);
}

// The first slash past the start divides the text, so CHESS.CFG/BIG/SMALL names BIG/SMALL. A
// leading slash or backslash is dropped, which makes /CHESS a path without a name. Blanks before
// the name stay, those after it go.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplitTest,
    ::testing::Values(SplitCase{"C:\\DOORS\\CHESS.CFG/CHESS", "CHESS", "C:\\DOORS\\CHESS.CFG"},
                      SplitCase{"CHESS.CFG", "", "CHESS.CFG"},
                      SplitCase{"CHESS.CFG/", "", "CHESS.CFG"},
                      SplitCase{"/CHESS.CFG/CHESS", "CHESS", "CHESS.CFG"},
                      SplitCase{"\\DOORS\\CHESS.CFG/CHESS", "CHESS", "DOORS\\CHESS.CFG"},
                      SplitCase{"/CHESS", "", "CHESS"},
                      SplitCase{"CHESS.CFG/BIG/SMALL", "BIG/SMALL", "CHESS.CFG"},
                      SplitCase{"CHESS.CFG/SPACE WAR", "SPACE WAR", "CHESS.CFG"},
                      SplitCase{"  DOOR.CFG  /  CHESS  ", "  CHESS", "DOOR.CFG"},
                      SplitCase{"door.cfg/Chess", "Chess", "door.cfg"}, SplitCase{"", "", ""}));

class CommandLineTest : public DoorTest {};

TEST_F(CommandLineTest, EmptyCommandTextFailsToOpenTheConfiguration) {
  EXPECT_EQ(runDoor(""), exit_status::kErrorLogged);
  EXPECT_EQ(state().errorNumber, error::kBadFileName);
  EXPECT_EQ(state().errorLabel, label::kPrepareRun);
}

TEST_F(CommandLineTest, WithoutDoorNameTheGreetingHasTwoBlanksBeforeDoor) {
  ASSERT_EQ(runDoor("DOOR.CFG"), exit_status::kNormal);
  // The empty door-name step still stages and sends the yellow sequence.
  EXPECT_NE(
      sim.serial.received().find(", while the " + ansi("[1;33;40m") + ansi("[1;35;40m") + " Door "),
      std::string::npos);
  EXPECT_NE(sim.console.screen().find(", while the  Door is loaded"), std::string::npos);
}

}  // namespace
}  // namespace voskelt::test
