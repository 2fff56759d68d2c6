// The newer caller record (14.x/15.x hosts), told apart from the 1988 one
// and read without PCBOARD.DAT, its password never copied.

#include <gtest/gtest.h>

#include <functional>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

using sim::SerialEvent;

// Starts each test without PCBOARD.DAT, so a run that still depended on that file would fail with
// kFileNotFound, as the old record's run does.
class NewerRecordTest : public DoorTest {
 protected:
  // The base set-up has to run first, or the files it lays out could bring back the one removed
  // here.
  void SetUp() override {
    DoorTest::SetUp();
    // Today's hosts write no PCBOARD.DAT for their doors.
    removeFile("PCBOARD.DAT");
  }

  // Every text the run kept that could have taken record bytes.
  [[nodiscard]] std::string keptTexts() const {
    const CallerFacts& facts = state().callerFacts;
    // Joined with nothing between them, so one search covers all the texts, even a piece that runs
    // over from one into the next.
    return state().callerFacts.firstName + state().connectRate + state().openingRate +
           state().messageText + facts.firstName + facts.connectRate;
  }
};

struct ReadingCase {
  const char* name;
  // The bytes written as PCBOARD.SYS; its password is also the text searched for after the run.
  NewerRecord record;
  int localDisplay;
  int ansiGraphics;
  std::string firstName;
  // Otherwise the exact text the port must be opened with, rate included, such as
  // "COM1:9600,N,8,1,CS,DS".
  const char* settings;  // null: a local login
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

// Applies the change to a default record, so a case names only the fields that matter to it and
// the rest stay as in a usual remote ANSI caller's record.
NewerRecord newer(const std::function<void(NewerRecord&)>& change) {
  NewerRecord record;
  change(record);
  return record;
}

class NewerRecordReadingTest : public NewerRecordTest,
                               public ::testing::WithParamInterface<ReadingCase> {};

// One run checks the whole path from record to greeting: the facts read, the port settings, the
// bytes sent to the caller and the echo on the sysop's screen.
TEST_P(NewerRecordReadingTest, ReadsItsOwnFieldsAndNeverThePassword) {
  const ReadingCase& c = GetParam();
  writeFile("PCBOARD.SYS", c.record.bytes());

  EXPECT_EQ(runDoor(), exit_status::kNormal);

  // False shows that the record was not taken for a 1988 one, which sets hostRules under a door
  // configuration.
  EXPECT_FALSE(state().callerFacts.hostRules);
  EXPECT_EQ(state().localDisplay, c.localDisplay);
  EXPECT_EQ(state().ansiGraphics, c.ansiGraphics);
  EXPECT_EQ(state().callerFacts.firstName, c.firstName);
  const std::string greeting = greetingBytes(c.firstName, "CHESS", c.ansiGraphics == 1);
  if (c.settings == nullptr) {
    EXPECT_EQ(state().localMode, 1);
    EXPECT_EQ(sim.serial.received(), "");
  } else {
    EXPECT_EQ(state().localMode, 0);
    // Stops the test here if nothing reached the port, since front() on an empty list is
    // undefined.
    ASSERT_FALSE(sim.serial.events.empty());
    EXPECT_EQ(sim.serial.events.front().kind, SerialEvent::Kind::Open);
    EXPECT_EQ(sim.serial.events.front().text, c.settings);
    EXPECT_EQ(sim.serial.received(), greeting);
  }
  // A local caller always sees the console. For a remote one the greeting is echoed only with the
  // display flag on, so Record128WithoutGraphics, with " 0", expects an empty screen.
  const bool echoed = c.settings == nullptr || c.localDisplay == 1;
  EXPECT_EQ(sim.console.screen(), echoed ? greetingConsole(c.firstName, "CHESS") : "");
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  EXPECT_FALSE(holdsPieceOf(keptTexts(), c.record.password)) << keptTexts();
}

INSTANTIATE_TEST_SUITE_P(
    Records, NewerRecordReadingTest,
    ::testing::Values(
        ReadingCase{"BlankPadded144Telnet", newer([](NewerRecord& r) {
                      r.connectSpeed = "Telne";
                      r.bytesAt = {{128, 1}};
                    }),
                    1, 1, "JOHN", "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"NulPadded144ShortConnectSpeed", newer([](NewerRecord& r) {
                      r.padding = '\0';
                      r.graphicsMode = 'N';
                      r.portSpeed = "";
                      // The explicit length keeps the NUL as the field's fifth byte; without it
                      // the string would stop after "3840".
                      r.connectSpeed = std::string("3840\0", 5);
                      // The digit '1' counts like the byte 1: ANSI comes on although the graphics
                      // mode is 'N'.
                      r.bytesAt = {{128, '1'}};
                    }),
                    1, 1, "JOHN", "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"Local148", newer([](NewerRecord& r) {
                      r.length = 148;
                      // Spelled exactly so, this makes the run local: nothing is sent over the
                      // line and the port speed below plays no part.
                      r.connectSpeed = "Local";
                      r.portSpeed = "57600";
                      r.bytesAt = {{125, 1}};
                    }),
                    1, 1, "JOHN", nullptr},
        ReadingCase{"Record128WithoutGraphics", newer([](NewerRecord& r) {
                      // Offsets end at 127 here, so there is no byte at 128 to overrule the
                      // graphics mode, and 'N' leaves ANSI off.
                      r.length = 128;
                      r.display = " 0";
                      r.graphicsMode = 'N';
                      r.portSpeed = "57600";
                    }),
                    0, 0, "JOHN", "COM1:57600,N,8,1,CS,DS"},
        ReadingCase{"Record128SevenBitLine", newer([](NewerRecord& r) {
                      r.length = 128;
                      // Still ANSI, and the port is still opened with N,8,1.
                      r.graphicsMode = '7';
                      r.errorCorrected = " 0";
                    }),
                    1, 1, "JOHN", "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"Offset128ByteOneTurnsAnsiOnWithoutGraphics", newer([](NewerRecord& r) {
                      r.graphicsMode = 'N';
                      r.bytesAt = {{128, 1}};
                    }),
                    1, 1, "JOHN", "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"Offset128ZeroByteTurnsAnsiOff", newer([](NewerRecord& r) {
                      // Turns ANSI off although the graphics mode, left at its default, would turn
                      // it on.
                      r.bytesAt = {{128, 0}};
                    }),
                    1, 0, "JOHN", "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"Offset128DigitZeroTurnsAnsiOff", newer([](NewerRecord& r) {
                      r.bytesAt = {{128, '0'}};
                    }),
                    1, 0, "JOHN", "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"Offset128OtherByteLeavesTheGraphicsMode", newer([](NewerRecord& r) {
                      r.graphicsMode = 'N';
                      // Neither 0 nor 1 in either form, so the graphics mode decides, and 'N'
                      // gives no ANSI.
                      r.bytesAt = {{128, 'Y'}};
                    }),
                    1, 0, "JOHN", "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"NameWithBlanksAndNulsAtItsEnd",
                    newer([](NewerRecord& r) { r.firstName = std::string("MARY ANN \0 \0", 12); }),
                    1, 1, "MARY ANN", "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"NameOfNulsOnly",
                    newer([](NewerRecord& r) { r.firstName = std::string(15, '\0'); }), 1, 1, "",
                    "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"FourDigitSpeedsStandForTheirRates", newer([](NewerRecord& r) {
                      // Four digits and a NUL stand for 19200. The connect speed below would stand
                      // for 14400, so the result also shows that the port speed comes first.
                      r.portSpeed = std::string("1920\0", 5);
                      r.connectSpeed = "1440 ";
                    }),
                    1, 1, "JOHN", "COM1:19200,N,8,1,CS,DS"},
        ReadingCase{"PortSpeedAfterABlank", newer([](NewerRecord& r) { r.portSpeed = " 9600"; }), 1,
                    1, "JOHN", "COM1:9600,N,8,1,CS,DS"},
        ReadingCase{"PortSpeedZeroGivesTheConnectSpeed", newer([](NewerRecord& r) {
                      r.portSpeed = "00000";
                      r.connectSpeed = "2400";
                    }),
                    1, 1, "JOHN", "COM1:2400,N,8,1,CS,DS"},
        ReadingCase{"PortSpeedNotANumberGivesTheConnectSpeed", newer([](NewerRecord& r) {
                      // One wrong character rejects the whole field: no 384 is taken from its
                      // front, and the connect speed gives 14400.
                      r.portSpeed = "384x0";
                      r.connectSpeed = "14400";
                    }),
                    1, 1, "JOHN", "COM1:14400,N,8,1,CS,DS"},
        ReadingCase{"NoSpeedAtAllOpensAt38400", newer([](NewerRecord& r) {
                      // With neither field a number, the rate falls back to 38400.
                      r.portSpeed = "";
                      r.connectSpeed = "SSH";
                    }),
                    1, 1, "JOHN", "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"LocalInCapitalsIsARemoteRun",
                    newer([](NewerRecord& r) { r.connectSpeed = "LOCAL"; }), 1, 1, "JOHN",
                    "COM1:38400,N,8,1,CS,DS"},
        ReadingCase{"TheOldLocalMarkIsARemoteRun",
                    newer([](NewerRecord& r) { r.connectSpeed = "LOCA"; }), 1, 1, "JOHN",
                    "COM1:38400,N,8,1,CS,DS"}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return info.param.name; });

TEST_F(NewerRecordTest, HostSwitchAndHostConfigurationAreTheOldHostsAndIgnored) {
  writeFile("PCBOARD.SYS", NewerRecord{}.bytes());
  // Out of sync as well: it is never opened.
  writeFile("PCBOARD.DAT", hostConfigText("XXXX", "19200"));
  // The switch would show as dteLocked 1 if it were heeded, and the configuration's 19200 as the
  // opening rate.
  sim.environment.entries = {"PCB=/DTE"};

  EXPECT_EQ(runDoor(), exit_status::kNormal);

  ASSERT_FALSE(sim.serial.events.empty());
  EXPECT_EQ(sim.serial.events.front().text, "COM1:38400,N,8,1,CS,DS");
  EXPECT_EQ(state().openingRate, "");
  EXPECT_EQ(state().dteLocked, 0);
  EXPECT_EQ(sim.serial.received(), greetingBytes("JOHN", "CHESS"));
}

TEST_F(NewerRecordTest, PortNameIsCheckedAsForAnyRemoteRun) {
  writeFile("DOOR.CFG", "COM3\r\nPCBOARD.SYS\r\nCHESS\r\n");
  writeFile("PCBOARD.SYS", NewerRecord{}.bytes());
  EXPECT_EQ(runDoor(), exit_status::kPortRefused);
  EXPECT_EQ(sim.console.screen(), "Invalid Communications port [COM3] specified\n");

  // DOOR.CFG still names COM3, yet this run succeeds: a local login needs no port, so the name is
  // not held against it.
  NewerRecord local;
  local.connectSpeed = "Local";
  writeFile("PCBOARD.SYS", local.bytes());
  // Drops the first run's refusal, so that the screen compared below is the second run's alone.
  sim.console.texts.clear();
  EXPECT_EQ(runDoor(), exit_status::kNormal);
  EXPECT_EQ(sim.console.screen(), greetingConsole("JOHN", "CHESS"));
}

TEST_F(NewerRecordTest, FailedRunKeepsThePasswordOutOfNoticesAndLog) {
  writeFile("PCBOARD.SYS", NewerRecord{}.bytes());
  // A port that fails to open sends the run down the error path, where notices and a log line are
  // written after the record has been read.
  sim.serial.openResult = error::kDeviceUnavailable;
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  // Without a log the search below would find nothing and pass while proving nothing.
  ASSERT_TRUE(fileExists("VOSKELT.ERR"));
  EXPECT_FALSE(holdsPieceOf(readFile("VOSKELT.ERR"), kNewerPassword));
  EXPECT_FALSE(holdsPieceOf(sim.console.screen(), kNewerPassword)) << sim.console.screen();
  EXPECT_FALSE(holdsPieceOf(keptTexts(), kNewerPassword));
}

}  // namespace
}  // namespace voskelt::test
