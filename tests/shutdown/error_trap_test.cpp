#include <gtest/gtest.h>

#include "support/door_fixture.h"
#include "support/door_probe.h"

namespace voskelt::test {
namespace {

using sim::SerialEvent;

const std::string kLogTail = " ON 03-14-1991 AT 09:05:30\r\n";

class ErrorTrapTest : public DoorTest {};

TEST_F(ErrorTrapTest, NineFailedWritesPassSilentlyAndStayPending) {
  sim.serial.writeResults = std::deque<ErrorNumber>(9, error::kDeviceIo);
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(state().portErrorCount, 9);
  // The greeting went on: its echo is whole and no notice shows.
  EXPECT_EQ(sim.console.screen(), greetingConsole("JOHN", "CHESS"));
  // Only the tenth write got through.
  EXPECT_EQ(sim.serial.received(), ansi("[1;36;40m") + "seconds) . . . .\r\n");
  // The ninth failure was " 15 - 45 ", an inline send.
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10200 " + kLogTail);
}

TEST_F(ErrorTrapTest, TenthFailedWriteEndsTheRunWithCommPortError) {
  sim.serial.writeResults = std::deque<ErrorNumber>(10, error::kDeviceIo);
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  // The notices go over the line: the first behind the colour the failed
  // send had pending, the others after the reset.
  EXPECT_EQ(sim.serial.received(), ansi("[1;36;40m") + noticeWords(error::kDeviceIo) + "\r\n" +
                                       "Please notify SYSOP: Pgm failure in \r\n" +
                                       "Error  57 in line  10170\r\n");
  // The failed send never resumes, so its own echo is not shown.
  EXPECT_EQ(sim.console.screen(),
            "Please wait, JOHN, while the CHESS Door is loaded\n"
            "(Approx: 15 - 45 " +
                noticeWords(error::kDeviceIo) +
                "\n"
                "Please notify SYSOP: Pgm failure in \n"
                "Error  57 in line  10170\n");
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10170 " + kLogTail);
}

// The notices test the carrier before each line; a caller gone by the
// first one must not cost the sysop the reason.
TEST_F(ErrorTrapTest, TenthFailedWriteIsToldToTheSysopBeforeTheNotices) {
  sim.serial.writeResults = std::deque<ErrorNumber>(10, error::kDeviceIo);
  // One carrier test per greeting send, then the first notice's finds it lost.
  sim.modem.statusScript = std::deque<std::uint8_t>(10, 0xB0);
  sim.modem.statusScript.push_back(0x00);
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(sim.diagnostics.lines,
            std::vector<std::string>{
                "voskelt: /dev/ttyUSB0 (COM1): cannot write to the caller's line (the tenth "
                "failed write of the run): Input/output error (error 57 in line 10170)"});
  EXPECT_EQ(sim.serial.received(), "");
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10170 " + kLogTail);
}

class TrapProbeTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ASSERT_EQ(sim.serial.open("COM1:9600,N,8,1,CS,DS", 255), error::kNone);
    sim.serial.events.clear();
    probe.state().portOpen = 1;
    probe.state().modemStatusPort = 0x3FE;
    probe.state().modemControlPort = 0x3FC;
  }

  // Sends with every write failing; true once the run ended.
  bool failingSend(bool line) {
    sim.serial.writeResults = {error::kDeviceIo};
    probe.state().messageText = line ? "line" : "inline";
    return probe.endsRun([&] { line ? probe.sendLine() : probe.sendInline(); });
  }

  Door door{sim.platform()};
  DoorProbe probe{door};
};

TEST_F(TrapProbeTest, FiveOfEachSendTheTenthInlineEndsTheRun) {
  for (int i = 0; i < 9; ++i) {
    ASSERT_FALSE(failingSend(i % 2 == 0)) << "failure " << i + 1;
  }
  EXPECT_TRUE(sim.console.texts.empty());
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  ASSERT_TRUE(failingSend(false));
  EXPECT_EQ(sim.serial.received(), noticeWords(error::kDeviceIo) +
                                       "\r\n"
                                       "Please notify SYSOP: Pgm failure in \r\n"
                                       "Error  57 in line  10200\r\n");
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10200 " + kLogTail);
}

TEST_F(TrapProbeTest, SuccessfulWritesDoNotLowerTheCount) {
  for (int i = 0; i < 9; ++i) {
    ASSERT_FALSE(failingSend(true));
    probe.state().messageText = "fine";
    probe.sendLine();
  }
  EXPECT_EQ(probe.state().portErrorCount, 9);
  EXPECT_TRUE(failingSend(true));
}

TEST_F(ErrorTrapTest, SerialErrorWhileOpeningIsReportedAtOnce) {
  sim.serial.openResult = error::kDeviceIo;
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(state().portErrorCount, 0);
  EXPECT_EQ(state().portOpen, 0);
  // The message text was empty, so the first notice is an empty line.
  EXPECT_EQ(sim.console.screen(),
            "\nPlease notify SYSOP: Pgm failure in \nError  57 in line  10040\n");
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10040 " + kLogTail);
}

TEST_F(ErrorTrapTest, DeviceThatCannotBeOpenedIsLoggedWithItsNumber) {
  sim.serial.openResult = error::kDeviceUnavailable;
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  68  AT LINE  10040 " + kLogTail);
}

TEST_F(ErrorTrapTest, LogKeepsEarlierLinesAndAddsOnePerFailedRun) {
  writeFile("VOSKELT.ERR", "an old line without its end");
  removeFile("DOOR.CFG");
  runDoor();
  runDoor();
  sim.clock.time = "23:59:59";
  removeFile("PCBOARD.DAT");
  writeFile("DOOR.CFG", "COM1\r\nPCBOARD.SYS\r\nX\r\n");
  runDoor();
  const std::string first = " ERROR  53  AT LINE  10040 " + kLogTail;
  EXPECT_EQ(readFile("VOSKELT.ERR"),
            "an old line without its end" + first + first +
                " ERROR  53  AT LINE  10040  ON 03-14-1991 AT 23:59:59\r\n");
}

TEST_F(ErrorTrapTest, UnwritableLogIsReportedOnceAndTheRunStillEnds) {
  sim.files.makeDirectory("VOSKELT.ERR");
  removeFile("DOOR.CFG");
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(sim.console.screen(),
            noticeWords(error::kFileNotFound) +
                "\n"
                "Please notify SYSOP: Pgm failure in \n"
                "Error  53 in line  10040\n"
                // The log failure's own notices; its first repeats the last text.
                "Error  53 in line  10040\n"
                "Please notify SYSOP: Pgm failure in \n"
                "Error  75 in line  10420\n");
  EXPECT_EQ(state().errorLabel, label::kShutDown);
  int closes = 0;
  for (const SerialEvent& event : sim.serial.events) {
    closes += event.kind == SerialEvent::Kind::Close ? 1 : 0;
  }
  EXPECT_EQ(closes, 1);
}

// The log is appended while the line is still open, so a full disk at the
// end of a greeting with a failure pending is reported to the caller too.
TEST_F(ErrorTrapTest, FullDiskAtTheEndIsReportedOnTheStillOpenLine) {
  writeFile("VOSKELT.ERR", "an older line\r\n");
  sim.files.spaceLeft = 20;
  sim.serial.writeResults = std::deque<ErrorNumber>(9, error::kDeviceIo);
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  // The first notice repeats the text the last send emptied.
  EXPECT_EQ(sim.serial.received(), ansi("[1;36;40m") + "seconds) . . . .\r\n" + "\r\n" +
                                       "Please notify SYSOP: Pgm failure in \r\n" +
                                       "Error  61 in line  10420\r\n");
  EXPECT_EQ(readFile("VOSKELT.ERR"), "an older line\r\n");
  EXPECT_EQ(state().errorNumber, error::kDiskFull);
  EXPECT_EQ(state().errorLabel, label::kShutDown);
  ASSERT_FALSE(sim.serial.events.empty());
  EXPECT_EQ(sim.serial.events.back().kind, SerialEvent::Kind::Close);
  EXPECT_FALSE(sim.serial.isOpen);
}

struct ReadFailureCase {
  const char* name;
  const char* file;
  std::size_t failsAt;
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.name; }

class ReadFailureTest : public DoorTest, public ::testing::WithParamInterface<ReadFailureCase> {};

// A read that fails part-way through a data file (a bad sector, a lost
// share) ends the set-up like any failure, and the file is closed.
TEST_P(ReadFailureTest, IsReportedLoggedAndTheFileClosed) {
  const ReadFailureCase& c = GetParam();
  sim.files.at(c.file).readFailsAt = c.failsAt;
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  // No step had set a text yet, so the first notice is an empty line.
  EXPECT_EQ(sim.console.screen(),
            "\nPlease notify SYSOP: Pgm failure in \nError  75 in line  10040\n");
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  75  AT LINE  10040 " + kLogTail);
  ASSERT_EQ(sim.serial.events.size(), 1u);  // the exit sequence's close only
  EXPECT_EQ(sim.serial.events.front().kind, SerialEvent::Kind::Close);
  EXPECT_EQ(sim.files.openTextFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailureTest,
    ::testing::Values(ReadFailureCase{"ConfigAfterItsFirstItem", "DOOR.CFG", 6},
                      ReadFailureCase{"CallerRecordMidRecord", "PCBOARD.SYS", 64},
                      ReadFailureCase{"CallerRecordAtItsFirstByte", "PCBOARD.SYS", 0},
                      ReadFailureCase{"HostConfigMidFile", "PCBOARD.DAT", 300}),
    [](const ::testing::TestParamInfo<ReadFailureCase>& info) { return info.param.name; });

TEST_F(DoorTest, ReadFailureAfterLine45OfTheHostConfigIsNeverReached) {
  const std::string text = hostConfigText();
  sim.files.at("PCBOARD.DAT").readFailsAt = text.find("line 46");
  EXPECT_EQ(runDoor(), exit_status::kNormal);
  EXPECT_EQ(state().openingRate, "38400");
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

TEST_F(ErrorTrapTest, FailedCloseIsReportedLocallyLoggedAndEndsOnce) {
  sim.serial.closeResult = error::kDeviceIo;
  sim.console.texts.clear();
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  const std::string screen = sim.console.screen();
  EXPECT_NE(screen.find("seconds) . . . .\n\nPlease notify SYSOP: Pgm failure in \n"
                        "Error  57 in line  10420\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10420 " + kLogTail);
  int dtrWrites = 0;
  for (const sim::PortAccess& access : sim.modem.accesses) dtrWrites += access.isWrite ? 1 : 0;
  EXPECT_EQ(dtrWrites, 1);
}

TEST_F(ErrorTrapTest, PasswordNeverLeavesTheDoor) {
  removeFile("PCBOARD.DAT");
  runDoor();
  sim.serial.writeResults = std::deque<ErrorNumber>(10, error::kDeviceIo);
  writeFile("PCBOARD.DAT", hostConfigText());
  runDoor();
  const std::string password = remoteAnsiCaller().at(caller_field::kPassword);
  EXPECT_EQ(sim.serial.received().find(password), std::string::npos);
  EXPECT_EQ(sim.console.screen().find(password), std::string::npos);
  EXPECT_EQ(readFile("VOSKELT.ERR").find(password), std::string::npos);
}

}  // namespace
}  // namespace voskelt::test
