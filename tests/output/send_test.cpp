/*
 * Drives the door's send routines against a simulated serial port, console and modem, and checks
 * what reached each of them. SetUp opens the line and sets the door's state by hand; a test may
 * then change a flag, puts text into messageText and calls a send routine through the probe. A
 * chosen colour waits in pendingPrefix until the next send, so the order of selections and sends
 * decides where the escape sequences land.
 */
#include <gtest/gtest.h>

#include "support/door_fixture.h"
#include "support/door_probe.h"

namespace voskelt::test {
namespace {

// The send routines on their own, on a line that is open.
class SendTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ASSERT_EQ(sim.serial.open("COM1:9600,N,8,1,CS,DS", 255), error::kNone);
    // Whatever the open recorded is dropped, so that a test can count one send as one event.
    sim.serial.events.clear();
    state().localMode = 0;
    state().localDisplay = 1;
    state().portOpen = 1;
    state().modemStatusPort = 0x3FE;
    state().ansiGraphics = 1;
    // Comes after ansiGraphics is set; a test that changes the flag has to build the palette
    // again.
    probe.buildPalette();
  }

  DoorState& state() { return probe.state(); }

  void send(const std::string& text, bool line) {
    state().messageText = text;
    if (line) {
      probe.sendLine();
    } else {
      probe.sendInline();
    }
  }

  // The probe is built from the door, so the door has to be declared first.
  Door door{sim.platform()};
  DoorProbe probe{door};
};

TEST_F(SendTest, ColourThenInlineSendPutsSequenceAndTextInOneWrite) {
  probe.selectColor(ColorSlot::Red);
  send(" 15 - 45 ", false);
  ASSERT_EQ(sim.serial.events.size(), 1u);
  EXPECT_EQ(sim.serial.events[0].kind, sim::SerialEvent::Kind::Write);
  EXPECT_EQ(sim.serial.events[0].text, ansi("[1;31;40m") + " 15 - 45 ");
}

TEST_F(SendTest, InlineLeavesYellowPendingLineLeavesNothing) {
  send("a", false);
  send("b", false);
  send("c", true);
  send("d", false);
  // The first send finds no prefix. Each inline send leaves yellow for the next, so b and c get
  // it; the line send of c leaves none, so d goes out bare and in turn leaves the yellow checked
  // below.
  EXPECT_EQ(sim.serial.received(),
            "a" + ansi("[1;33;40m") + "b" + ansi("[1;33;40m") + "c\r\n" + "d");
  EXPECT_EQ(state().pendingPrefix, ansi("[1;33;40m"));
  EXPECT_EQ(state().messageText, "");
  EXPECT_EQ(sim.console.foreground, 14);
  EXPECT_EQ(sim.console.background, 0);
}

TEST_F(SendTest, TwoSelectionsOnlyTheSecondReachesTheLine) {
  probe.selectColor(ColorSlot::Green);
  probe.selectColor(ColorSlot::Cyan);
  send("x", false);
  EXPECT_EQ(sim.serial.received(), ansi("[1;36;40m") + "x");
  EXPECT_EQ(sim.console.texts.back().foreground, 11);
}

TEST_F(SendTest, EmptyLineSendsPrefixAndLineEndAndEchoesAnEmptyLine) {
  probe.selectColor(ColorSlot::White);
  send("", true);
  EXPECT_EQ(sim.serial.received(), ansi("[1;37;40m") + "\r\n");
  EXPECT_EQ(sim.console.screen(), "\n");
}

TEST_F(SendTest, WithoutGraphicsNoEscapeAndNothingPending) {
  state().ansiGraphics = 0;
  probe.buildPalette();
  probe.selectColor(ColorSlot::Red);
  send("a", false);
  EXPECT_EQ(state().pendingPrefix, "");
  send("b", true);
  EXPECT_EQ(sim.serial.received(), "ab\r\n");
  EXPECT_EQ(sim.console.texts.front().foreground, 12);
}

TEST_F(SendTest, WithoutLocalDisplayTheConsoleShowsNothing) {
  state().localDisplay = 0;
  send("a", false);
  send("b", true);
  EXPECT_TRUE(sim.console.texts.empty());
  EXPECT_EQ(sim.serial.received(), "a" + ansi("[1;33;40m") + "b\r\n");
}

TEST_F(SendTest, LocalModeNeitherTestsCarrierNorWrites) {
  state().localMode = 1;
  state().localDisplay = 0;
  send("a", false);
  send("b", true);
  EXPECT_TRUE(sim.serial.events.empty());
  EXPECT_TRUE(sim.modem.accesses.empty());
  // Local mode shows the text although localDisplay is off.
  EXPECT_EQ(sim.console.screen(), "ab\n");
}

TEST_F(SendTest, NoticeBeforeThePortIsOpenStaysOnTheConsoleAndKeepsItsText) {
  state().portOpen = 0;
  state().localDisplay = 0;
  probe.selectColor(ColorSlot::Red);
  state().messageText = "notice";
  probe.showNotice();
  EXPECT_EQ(sim.console.screen(), "notice\n");
  // A line send empties messageText; a notice shown this early leaves both the text and the colour
  // waiting.
  EXPECT_EQ(state().messageText, "notice");
  EXPECT_EQ(state().pendingPrefix, ansi("[1;31;40m"));
  EXPECT_TRUE(sim.serial.events.empty());
}

TEST_F(SendTest, NoticeOnAnOpenPortIsALineSend) {
  state().localDisplay = 0;
  state().messageText = "notice";
  probe.showNotice();
  EXPECT_EQ(sim.serial.received(), "notice\r\n");
  EXPECT_TRUE(sim.console.texts.empty());
  EXPECT_EQ(state().messageText, "");
}

TEST_F(SendTest, CarrierIsTestedBeforeEveryRemoteWrite) {
  send("a", false);
  send("b", true);
  EXPECT_EQ(sim.modem.statusReads(), 2);
}

TEST_F(SendTest, LostCarrierEndsTheRunBeforeAnythingIsWritten) {
  // 0x30 has bit 0x80 clear, the carrier detect bit of a UART's modem status.
  sim.modem.statusScript = {0x30};
  state().messageText = "lost";
  EXPECT_TRUE(probe.endsRun([this] { probe.sendInline(); }));
  EXPECT_EQ(sim.serial.received(), "");
  EXPECT_EQ(sim.console.screen(), "Carrier Lost...... Returning to PCBoard\n");
}

}  // namespace
}  // namespace voskelt::test
