/*
 * Runs the door against a simulated platform in its normal set-up and checks what the run leaves
 * behind: the writes on the serial line, the echo on the local console, the modem register
 * accesses and the absence of an error log. The simulation records events in the order they
 * happen, so each test calls runDoor() first and reads the records afterwards. Line and console
 * show the same text, but colour travels as ANSI sequences on the line and as colour numbers on
 * the console.
 */
#include <gtest/gtest.h>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

using sim::SerialEvent;

class TypicalRunTest : public DoorTest {};

TEST_F(TypicalRunTest, CallerReceivesTheColouredGreeting) {
  ASSERT_EQ(runDoor("DOOR.CFG/CHESS"), exit_status::kNormal);

  const std::string expected = greetingBytes("JOHN", "CHESS");
  EXPECT_EQ(sim.serial.received(), expected);

  ASSERT_FALSE(sim.serial.events.empty());
  EXPECT_EQ(sim.serial.events.front().kind, SerialEvent::Kind::Open);
  EXPECT_EQ(sim.serial.events.front().text, "COM1:14400,N,8,1,CS,DS");
  EXPECT_EQ(sim.serial.events.front().bufferLength, 255);
  EXPECT_EQ(sim.serial.events.back().kind, SerialEvent::Kind::Close);
}

TEST_F(TypicalRunTest, EachPieceIsOneWriteAndLinesEndInOneLineWrite) {
  runDoor();
  // The kind is kept beside the text, so a line end sent as a separate write would fail here
  // although the received bytes were the same.
  std::vector<std::pair<SerialEvent::Kind, std::string>> writes;
  for (const SerialEvent& event : sim.serial.events) {
    if (event.kind == SerialEvent::Kind::Write || event.kind == SerialEvent::Kind::WriteLine) {
      writes.emplace_back(event.kind, event.text);
    }
  }
  using K = SerialEvent::Kind;
  // Ten writes in all, with line ends in the seventh and the tenth. The tests that plant write
  // failures or carrier losses at a given send depend on this count and order.
  const std::vector<std::pair<K, std::string>> expected = {
      {K::Write, "\f"},
      {K::Write, ansi("[1;32;40m") + "Please wait, "},
      {K::Write, ansi("[1;37;40m") + "JOHN"},
      {K::Write, ansi("[1;32;40m") + ", while the "},
      {K::Write, ansi("[1;33;40m") + "CHESS"},
      {K::Write, ansi("[1;35;40m") + " Door "},
      {K::WriteLine, ansi("[1;32;40m") + "is loaded\r\n"},
      {K::Write, ansi("[1;36;40m") + "(Approx:"},
      {K::Write, ansi("[1;31;40m") + " 15 - 45 "},
      {K::WriteLine, ansi("[1;36;40m") + "seconds) . . . .\r\n"},
  };
  EXPECT_EQ(writes, expected);
}

TEST_F(TypicalRunTest, LocalEchoShowsBothLinesInTheirColours) {
  runDoor();
  std::vector<std::tuple<std::string, int, bool>> shown;
  for (const sim::ConsoleText& text : sim.console.texts) {
    EXPECT_EQ(text.background, 0) << text.text;
    // An empty print shows nothing, whether the form feed's step makes one or not.
    if (text.text.empty() && !text.endsLine) continue;
    shown.emplace_back(text.text, text.foreground, text.endsLine);
  }
  // The numbers pair with the ANSI colours sent for the same pieces: 32 shows as 10, 37 as 15, 33
  // as 14, 35 as 13, 36 as 11 and 31 as 12.
  const std::vector<std::tuple<std::string, int, bool>> expected = {
      {"Please wait, ", 10, false}, {"JOHN", 15, false},      {", while the ", 10, false},
      {"CHESS", 14, false},         {" Door ", 13, false},    {"is loaded", 10, true},
      {"(Approx:", 11, false},      {" 15 - 45 ", 12, false}, {"seconds) . . . .", 11, true},
  };
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(sim.console.screen(),
            "Please wait, JOHN, while the CHESS Door is loaded\n"
            "(Approx: 15 - 45 seconds) . . . .\n");
  // The last piece was shown in 11, so the console's colour has been set back after the greeting.
  EXPECT_EQ(sim.console.foreground, 14);
}

TEST_F(TypicalRunTest, DtrIsRaisedByWritingTheControlByteBackWithBitZero) {
  sim.modem.controlByte = 0x0A;
  runDoor();
  ASSERT_FALSE(sim.modem.accesses.empty());
  const sim::PortAccess& last = sim.modem.accesses.back();
  // After raising DTR the status register is read once more for the carrier.
  EXPECT_FALSE(last.isWrite);
  EXPECT_EQ(last.address, 0x3FE);
  const sim::PortAccess& dtr = sim.modem.accesses[sim.modem.accesses.size() - 2];
  EXPECT_TRUE(dtr.isWrite);
  EXPECT_EQ(dtr.address, 0x3FC);
  // 0x0A with bit zero added is 0x0B; the other bits come back unchanged.
  EXPECT_EQ(dtr.value, 0x0B);
}

TEST_F(TypicalRunTest, LeavesNoLogAndConsoleSetUpComesFirst) {
  EXPECT_EQ(runDoor(), exit_status::kNormal);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  EXPECT_EQ(state().errorNumber, 0);
  EXPECT_EQ(sim.console.rowSetUps, (std::vector<std::pair<int, int>>{{1, 23}}));
  EXPECT_EQ(sim.console.modeSetUps, std::vector<int>{0});
  // Counts the row and the mode set-up checked above: both were made before anything was printed.
  EXPECT_EQ(sim.console.setUpCallsBeforeOutput, 2);
}

}  // namespace
}  // namespace voskelt::test
