/*
 * Runs the whole door on different PCBOARD.DAT texts and checks what it takes from them. Each
 * parameterized case writes one text, runs the door and compares the error number, then the
 * opening rate if no error was expected. A port line such as COM1 or NONE shows that the reader is
 * in step, so a text whose lines have shifted ends in an error, not in a wrong rate. The last two
 * tests follow failed runs to their exit status and traces.
 */
#include <gtest/gtest.h>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

struct HostConfigCase {
  const char* name;
  std::string text;
  ErrorNumber error;
  // Compared only where error is kNone, and exactly: "19200 " must keep its blank.
  const char* openingRate;
};

void PrintTo(const HostConfigCase& c, std::ostream* os) { *os << c.name; }

class HostConfigTest : public DoorTest, public ::testing::WithParamInterface<HostConfigCase> {};

TEST_P(HostConfigTest, TestsLine44AndReadsLine45) {
  const HostConfigCase& c = GetParam();
  writeFile("PCBOARD.DAT", c.text);
  runDoor();
  EXPECT_EQ(state().errorNumber, c.error);
  if (c.error == error::kNone) {
    EXPECT_EQ(state().openingRate, c.openingRate);
  }
}

std::string withoutLastLines(std::string text, int lines) {
  // The search starts at size - 3 to pass over the CR LF that ends the text. One pass turns
  // "a\r\nb\r\n" into "a\r\n": from index 3 it finds the pair at 1 and erases from 3 on.
  for (int i = 0; i <= lines; ++i) text.erase(text.rfind("\r\n", text.size() - 3) + 2);
  return text;
}

// The rest of line 1 after its comma is the first discarded line, so the
// port line is the file's line 43.
std::string commaInFirstLine() {
  std::string text = "PCBoard,14.5\r\n";
  for (int line = 2; line <= 42; ++line) text += "line " + std::to_string(line) + "\r\n";
  return text + "COM1\r\n19200\r\nnot the rate\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostConfigTest,
    ::testing::Values(
        HostConfigCase{"Com1", hostConfigText("COM1", "38400"), error::kNone, "38400"},
        HostConfigCase{"OtherPortStillInStep", hostConfigText("COM2", "9600"), error::kNone,
                       "9600"},
        HostConfigCase{"None", hostConfigText("NONE", "19200"), error::kNone, "19200"},
        HostConfigCase{"PortLineWithMore", hostConfigText("COM1 extra", "19200 "), error::kNone,
                       "19200 "},
        HostConfigCase{"LowerCasePortLine", hostConfigText("com1"), error::kDoorInoperable, ""},
        HostConfigCase{"ShortPortLine", hostConfigText("CO"), error::kDoorInoperable, ""},
        HostConfigCase{"CommaInFirstLineShiftsByOne", commaInFirstLine(), error::kNone, "19200"},
        HostConfigCase{"CommaFirstLineMisreadsPort", hostConfigText("COM1", "38400", "A,B"),
                       error::kDoorInoperable, ""},
        HostConfigCase{"FortyFourLines", withoutLastLines(hostConfigText(), 1), error::kReadPastEnd,
                       ""},
        HostConfigCase{"FortyThreeLines", withoutLastLines(hostConfigText(), 2),
                       error::kReadPastEnd, ""},
        HostConfigCase{"Empty", "", error::kReadPastEnd, ""}),
    [](const ::testing::TestParamInfo<HostConfigCase>& info) { return info.param.name; });

TEST_F(DoorTest, OutOfSyncHostConfigShowsFiveNoticesAndLogs255) {
  writeFile("PCBOARD.DAT", hostConfigText("com1"));
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(sim.console.screen(), outOfSyncNotices("\n") +
                                      "\n"
                                      "Please notify SYSOP: Pgm failure in \n"
                                      "Error  255 in line  10040\n");
  // The log ends its line with CR LF, while the console text above has a bare LF.
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  255  AT LINE  10040  ON 03-14-1991 AT 09:05:30\r\n");
  EXPECT_EQ(sim.serial.events.size(), 1u);  // the exit sequence's close only
}

// An absent file is an error of its own: the Empty case above opens its file and gives
// kReadPastEnd instead.
TEST_F(DoorTest, MissingHostConfigIsFileNotFound) {
  removeFile("PCBOARD.DAT");
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(state().errorNumber, error::kFileNotFound);
  EXPECT_EQ(state().errorLabel, label::kPrepareRun);
}

}  // namespace
}  // namespace voskelt::test
