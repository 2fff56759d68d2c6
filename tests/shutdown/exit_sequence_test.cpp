// The exit sequence when a command follows the door ("-- COMMAND"): the
// caller's line gets its terminal's own colours back (SGR 0) as its last
// bytes, carrier-checked like every write, wherever colours went out; every
// other run's bytes stay as they were.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "setup/pcboard_1988_record.h"
#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

using sim::SerialEvent;

const std::string kOwnColors = "\x1b[0m";
const std::string kLogTail = " ON 03-14-1991 AT 09:05:30\r\n";

constexpr std::uint8_t kCarrier = 0xB0;
constexpr std::uint8_t kNoCarrier = 0x30;
// One carrier test before each of the greeting's ten writes.
constexpr std::size_t kGreetingWrites = 10;

struct ColorEndCase {
  const char* name;
  AfterRun after;
  bool ansiGraphics;
  bool dropFile;
  bool colorsEnded;
};

void PrintTo(const ColorEndCase& c, std::ostream* os) { *os << c.name; }

class ColorEndTest : public DoorTest, public ::testing::WithParamInterface<ColorEndCase> {
 protected:
  int runCase(const ColorEndCase& c) {
    std::map<int, std::string> fields = remoteAnsiCaller();
    if (!c.ansiGraphics) fields[caller_field::kAnsiGraphics] = "0";
    writeFile("PCBOARD.SYS", callerRecordBytes(fields));
    return c.dropFile ? runDoorWithDropFile("PCBOARD.SYS", "CHESS", c.after)
                      : runDoor("DOOR.CFG/CHESS", c.after);
  }
};

TEST_P(ColorEndTest, LastBytesOnTheLineEndTheColoursWhenACommandFollows) {
  const ColorEndCase& c = GetParam();
  EXPECT_EQ(runCase(c), exit_status::kNormal);
  EXPECT_EQ(sim.serial.received(),
            greetingBytes("JOHN", "CHESS", c.ansiGraphics) + (c.colorsEnded ? kOwnColors : ""));
  // A write of its own, the line's last, before the close.
  const std::vector<SerialEvent>& events = sim.serial.events;
  ASSERT_GE(events.size(), 2U);
  EXPECT_EQ(events.back().kind, SerialEvent::Kind::Close);
  EXPECT_EQ(events[events.size() - 2].text == kOwnColors, c.colorsEnded);
  // Tested before it like every write, and once more at the end.
  EXPECT_EQ(sim.modem.statusReads(),
            static_cast<int>(kGreetingWrites) + 1 + (c.colorsEnded ? 1 : 0));
  // The console shows what it always does.
  EXPECT_EQ(sim.console.screen(), greetingConsole("JOHN", "CHESS"));
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ColorEndTest,
    ::testing::Values(
        ColorEndCase{"CommandAfterAnAnsiCaller", AfterRun::Command, true, false, true},
        ColorEndCase{"CommandAfterAnAnsiCallerOfADropFile", AfterRun::Command, true, true, true},
        // No colour ever went out, so no byte more.
        ColorEndCase{"CommandAfterAPlainCaller", AfterRun::Command, false, false, false},
        ColorEndCase{"CommandAfterAPlainCallerOfADropFile", AfterRun::Command, false, true, false},
        // The host takes the call back and repaints: the bytes as always.
        ColorEndCase{"HostAfterAnAnsiCaller", AfterRun::Host, true, false, false},
        ColorEndCase{"HostAfterAPlainCaller", AfterRun::Host, false, false, false}),
    [](const ::testing::TestParamInfo<ColorEndCase>& info) { return info.param.name; });

int lineWrites(const std::vector<SerialEvent>& events) {
  int writes = 0;
  for (const SerialEvent& event : events) {
    if (event.kind == SerialEvent::Kind::Write || event.kind == SerialEvent::Kind::WriteLine) {
      ++writes;
    }
  }
  return writes;
}

class CommandAfterExitTest : public DoorTest {};

// The trap's notices after a colour was set still leave the caller's
// terminal in it: the colours' end follows them. (Without a command the
// same run is ErrorTrapTest.TenthFailedWriteEndsTheRunWithCommPortError.)
TEST_F(CommandAfterExitTest, ColoursEndAfterTheTrapsNotices) {
  sim.serial.writeResults = std::deque<ErrorNumber>(kGreetingWrites, error::kDeviceIo);
  EXPECT_EQ(runDoor("DOOR.CFG/CHESS", AfterRun::Command), exit_status::kErrorLogged);
  EXPECT_EQ(sim.serial.received(), ansi("[1;36;40m") + "Comm Port I/O Error\r\n" +
                                       "Please notify SYSOP: Pgm failure in \r\n" +
                                       "Error  57 in line  10170\r\n" + kOwnColors);
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10170 " + kLogTail);
}

// A caller found gone at the test before it gets no command and so no
// colours' end: the run ends as any lost carrier does.
TEST_F(CommandAfterExitTest, CarrierLostBeforeTheColoursEndStopsIt) {
  sim.modem.statusScript = std::deque<std::uint8_t>(kGreetingWrites, kCarrier);
  sim.modem.statusScript.push_back(kNoCarrier);
  EXPECT_EQ(runDoor("DOOR.CFG/CHESS", AfterRun::Command), exit_status::kCarrierLost);
  EXPECT_EQ(sim.serial.received(), greetingBytes("JOHN", "CHESS"));
  EXPECT_EQ(sim.serial.events.back().kind, SerialEvent::Kind::Close);
  EXPECT_EQ(sim.console.texts.back().text, "Carrier Lost...... Returning to PCBoard");
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

// A carrier lost in the greeting and back by the exit is still a caller who
// has gone: no command, nothing more on the line.
TEST_F(CommandAfterExitTest, CarrierLostMidGreetingGetsNoColoursEnd) {
  sim.modem.statusScript = std::deque<std::uint8_t>(4, kCarrier);
  sim.modem.statusScript.push_back(kNoCarrier);
  sim.modem.statusScript.push_back(kCarrier);
  EXPECT_EQ(runDoor("DOOR.CFG/CHESS", AfterRun::Command), exit_status::kCarrierLost);
  EXPECT_EQ(lineWrites(sim.serial.events), 4);
  EXPECT_EQ(sim.serial.events.back().kind, SerialEvent::Kind::Close);
}

// A failed write of the colours' end is the exit sequence's own failure:
// told and logged at once under its label, never counted among the send
// routines' writes; the notices follow on the line, the close still comes,
// and the status (1) lets the command start.
TEST_F(CommandAfterExitTest, FailedColoursEndIsReportedUnderTheExitsLabel) {
  sim.serial.writeResults = std::deque<ErrorNumber>(kGreetingWrites, error::kNone);
  sim.serial.writeResults.push_back(error::kDeviceIo);
  EXPECT_EQ(runDoor("DOOR.CFG/CHESS", AfterRun::Command), exit_status::kErrorLogged);
  EXPECT_EQ(state().portErrorCount, 0);
  EXPECT_EQ(sim.diagnostics.lines,
            std::vector<std::string>{"voskelt: /dev/ttyUSB0 (COM1): cannot reset the colours on "
                                     "the caller's line: Input/output error (error 57 in line "
                                     "10420)"});
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10420 " + kLogTail);
  EXPECT_EQ(sim.serial.received(), greetingBytes("JOHN", "CHESS") + "\r\n" +
                                       "Please notify SYSOP: Pgm failure in \r\n" +
                                       "Error  57 in line  10420\r\n");
  const std::vector<SerialEvent>& events = sim.serial.events;
  ASSERT_GE(events.size(), 5U);
  EXPECT_EQ(events[events.size() - 5].text, kOwnColors);
  EXPECT_EQ(events[events.size() - 5].result, error::kDeviceIo);
  EXPECT_EQ(events.back().kind, SerialEvent::Kind::Close);
}

// No line, no colours to end: a local login, a refused port.
TEST_F(CommandAfterExitTest, LocalLoginWritesNoLine) {
  writeFile("PCBOARD.SYS", localCallerRecord());
  EXPECT_EQ(runDoor("DOOR.CFG/CHESS", AfterRun::Command), exit_status::kNormal);
  EXPECT_EQ(lineWrites(sim.serial.events), 0);
  EXPECT_EQ(sim.console.screen(), greetingConsole("JOHN", "CHESS"));
}

TEST_F(CommandAfterExitTest, RefusedPortWritesNoLine) {
  writeFile("DOOR.CFG", "COM3\r\nPCBOARD.SYS\r\nCHESS\r\n");
  EXPECT_EQ(runDoor("DOOR.CFG/CHESS", AfterRun::Command), exit_status::kPortRefused);
  EXPECT_EQ(lineWrites(sim.serial.events), 0);
}

}  // namespace
}  // namespace voskelt::test
