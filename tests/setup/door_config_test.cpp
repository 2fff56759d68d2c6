/*
 * Runs the whole door on simulated files, console and serial line, and checks what it makes of
 * DOOR.CFG and of the caller record that DOOR.CFG names. The fixture supplies a working set of
 * files, so a test changes just the one it is about. Files have to be written, removed or locked
 * before runDoor(), and state() and sim are read after it. The failure tests also pin the exit
 * status, the error label and the exact text on the console.
 */
#include <gtest/gtest.h>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

class DoorConfigTest : public DoorTest {};

// config is the full text of DOOR.CFG; the other strings are what the state must hold after the
// run.
struct ConfigCase {
  const char* name;
  std::string config;
  std::string portName;  // as normalised, with its colon once accepted
  std::string recordPath;
  std::string hostConfigPath;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because DoorTest already brings the testing::Test
// base, and TestWithParam would add a second one.
class DoorConfigItemsTest : public DoorTest, public ::testing::WithParamInterface<ConfigCase> {};

// The host configuration path is the record path with its last three characters replaced by DAT,
// cut before trailing blanks are dropped. So "PCBOARD.SYS" gives "PCBOARD.DAT", "PCBOARD.SYS" with
// two blanks loses "S" and the blanks and gives "PCBOARD.SYDAT", and "ABC" gives "DAT".
TEST_P(DoorConfigItemsTest, ReadsPortAndRecordPathAndDerivesHostConfig) {
  const ConfigCase& c = GetParam();
  writeFile("DOOR.CFG", c.config);
  runDoor();
  EXPECT_EQ(state().portName, c.portName);
  EXPECT_EQ(state().recordPath, c.recordPath);
  EXPECT_EQ(state().hostConfigPath, c.hostConfigPath);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorConfigItemsTest,
    ::testing::Values(
        ConfigCase{"ThreeLines", "COM1\r\nPCBOARD.SYS\r\nX\r\n", "COM1:", "PCBOARD.SYS",
                   "PCBOARD.DAT"},
        ConfigCase{"OneLine", "COM1,PCBOARD.SYS,X\r\n", "COM1:", "PCBOARD.SYS", "PCBOARD.DAT"},
        ConfigCase{"FourthItemIgnored", "COM1,PCBOARD.SYS,X,Y\r\nZ\r\n", "COM1:", "PCBOARD.SYS",
                   "PCBOARD.DAT"},
        ConfigCase{"RecordPathEndingInTwoBlanks", "COM1\r\nPCBOARD.SYS  \r\nX\r\n",
                   "COM1:", "PCBOARD.SYS", "PCBOARD.SYDAT"},
        ConfigCase{"RecordPathOfThreeCharacters", "COM1\r\nABC\r\nX\r\n", "COM1", "ABC", "DAT"},
        ConfigCase{"PortWithColon", "COM1:\r\nPCBOARD.SYS\r\nX\r\n", "COM1:", "PCBOARD.SYS",
                   "PCBOARD.DAT"}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

struct FailureCase {
  const char* name;
  std::string config;
  // False takes the fixture's PCBOARD.SYS away, so that the record named by a well-formed
  // configuration is missing.
  bool writeRecord;
  ErrorNumber error;
  // What the console shows ahead of the notice to the sysop; empty for the errors that print no
  // words of their own.
  std::string firstNotice;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DoorConfigFailureTest : public DoorTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DoorConfigFailureTest, FailsUnderPrepareRunLabel) {
  const FailureCase& c = GetParam();
  writeFile("DOOR.CFG", c.config);
  if (!c.writeRecord) removeFile("PCBOARD.SYS");
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(state().errorNumber, c.error);
  EXPECT_EQ(state().errorLabel, label::kPrepareRun);
  EXPECT_EQ(sim.console.screen(), c.firstNotice +
                                      "\nPlease notify SYSOP: Pgm failure in \nError  " +
                                      std::to_string(c.error) + " in line  10040\n");
  // Preparation fails before the line is opened, so an Open must not be the first serial event.
  // The empty() test has to come first, as front() needs an element.
  EXPECT_TRUE(sim.serial.events.empty() ||
              sim.serial.events.front().kind != sim::SerialEvent::Kind::Open);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorConfigFailureTest,
    ::testing::Values(FailureCase{"TwoItemsOnly", "COM1\r\nPCBOARD.SYS\r\n", true,
                                  error::kReadPastEnd, ""},
                      FailureCase{"RecordPathTooShort", "COM1\r\nAB\r\nX\r\n", true,
                                  error::kIllegalFunctionCall, ""},
                      FailureCase{"RecordPathOnlyBlanks", "COM1\r\n\"     \"\r\nX\r\n", true,
                                  error::kBadFileName, noticeWords(error::kBadFileName)},
                      FailureCase{"RecordMissing", "COM1\r\nPCBOARD.SYS\r\nX\r\n", false,
                                  error::kFileNotFound, noticeWords(error::kFileNotFound)}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(DoorConfigTest, MissingConfigurationIsReportedAndLogged) {
  EXPECT_EQ(runDoor("NOSUCH.CFG/CHESS"), exit_status::kErrorLogged);
  EXPECT_EQ(sim.console.screen(),
            noticeWords(error::kFileNotFound) +
                "\nPlease notify SYSOP: Pgm failure in \nError  53 in line  10040\n");
  // The log line is compared whole, time stamp included, so the test depends on the clock the
  // fixture gives the run.
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  53  AT LINE  10040  ON 03-14-1991 AT 09:05:30\r\n");
}

TEST_F(DoorConfigTest, UnreadableConfigurationIsPermissionDenied) {
  // The file still exists but cannot be opened, which must be told apart from a missing one:
  // permission denied, not file not found.
  sim.files.at("DOOR.CFG").accessible = false;
  runDoor();
  EXPECT_EQ(state().errorNumber, error::kPermissionDenied);
  EXPECT_EQ(sim.console.texts.front().text, noticeWords(error::kPermissionDenied));
}

// fields maps a field number of the record to its text. The two flags are ints because the state
// holds them as 0 or 1.
struct RecordCase {
  const char* name;
  std::map<int, std::string> fields;
  int localDisplay;
  int ansiGraphics;
  const char* firstName;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class CallerRecordTest : public DoorTest, public ::testing::WithParamInterface<RecordCase> {};

// A flag is set by the exact text "-1"; " 0", "1 " and "-2" all give 0. The name field is 15
// characters wide, so "ABCDEFGHIJKLMNOPQ" loses its last two letters, and "MARY ANN" is kept
// whole, not cut at the blank.
TEST_P(CallerRecordTest, SetsFlagsAndFirstName) {
  const RecordCase& c = GetParam();
  writeFile("PCBOARD.SYS", callerRecordBytes(c.fields));
  runDoor();
  EXPECT_EQ(state().localDisplay, c.localDisplay);
  EXPECT_EQ(state().ansiGraphics, c.ansiGraphics);
  EXPECT_EQ(state().callerFacts.firstName, c.firstName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallerRecordTest,
    ::testing::Values(
        RecordCase{"BothFlags", {{1, "-1"}, {6, "9600"}, {8, "ANN"}, {9, "-1"}}, 1, 1, "ANN"},
        RecordCase{"ZeroFlags", {{1, " 0"}, {6, "9600"}, {8, "ANN"}, {9, " 0"}}, 0, 0, "ANN"},
        RecordCase{"OtherFlagTexts", {{1, "1 "}, {6, "9600"}, {9, "-2"}}, 0, 0, ""},
        RecordCase{"TwoWordFirstName", {{6, "9600"}, {8, "MARY ANN"}}, 0, 0, "MARY ANN"},
        RecordCase{"FifteenBlanks", {{6, "9600"}, {8, "               "}}, 0, 0, ""},
        RecordCase{
            "FullWidthName", {{6, "9600"}, {8, "ABCDEFGHIJKLMNOPQ"}}, 0, 0, "ABCDEFGHIJKLMNO"}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

// Two bytes are enough for a normal run. The flag "-1" is read, the rate comes back as four
// blanks, and the blank name is trimmed to nothing.
TEST_F(DoorConfigTest, ShortRecordReadsAsBlanks) {
  writeFile("PCBOARD.SYS", "-1");
  EXPECT_EQ(runDoor(), exit_status::kNormal);
  EXPECT_EQ(state().localDisplay, 1);
  EXPECT_EQ(state().callerFacts.connectRate, "    ");
  EXPECT_EQ(state().callerFacts.firstName, "");
}

}  // namespace
}  // namespace voskelt::test
