// voskelt --check in-process, on the simulated platform: the report in the
// greeting's place, or where the notices would show; nothing for the
// sysop's lines or the error log; the status the check gives.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shutdown/check_texts.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"

namespace voskelt::test {
namespace {

using namespace std::chrono_literals;
using sim::SerialEvent;

// Puts the end after every line, the last included. The tests build one list of lines and join it
// with "\r\n" for the caller's line and the report's copy, and with "\n" for the console.
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

class CheckReportTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // Set after the base set-up, so that the fixture's caller file comes out as "30 s old" in each
    // expected report.
    sim.clock.stamp = 30s;
  }

  // The report of a run of the fixture's files up to the Command line, for
  // the line and the Layout lines given.
  static std::vector<std::string> reportOf(
      const std::string& layout, const std::string& line,
      const std::string& command = "none (no \"--\" on the command line)") {
    return {"voskelt --check: what this run would do; no file written, no COMMAND started",
            "Door directory: /srv/bbs/doors/wait; VOSKELT.ERR can be appended there as bbs (1001)",
            "Failure reasons go to: standard error, a pipe",
            "Caller file: PCBOARD.SYS, 30 s old",
            "Other drop files in the door directory: none",
            "Layout: " + layout,
            "Caller's line: " + line,
            "Command: " + command};
  }

  // Takes the lines by value and appends to that copy; the failure and status lines always come
  // after the lines of reportOf().
  static std::vector<std::string> with(std::vector<std::string> lines,
                                       const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  }

  // Nothing of the run's own output for a failure: no sysop's line, no
  // error log, nothing on the line.
  void expectNothingButTheReport() {
    // Copies of the report are kept apart in reportCopies, so this list must stay empty even
    // though a report was given.
    EXPECT_EQ(sim.diagnostics.lines, std::vector<std::string>{});
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
    EXPECT_EQ(sim.serial.received(), "");
  }
};

// The report shows the rate in four characters, 1440 here and LOCA for a local login, while the
// line itself is opened at 14400.
const std::string kRemoteLayout =
    "PCBOARD.SYS, the 1988 layout; first name \"JOHN\", ANSI yes, rate 1440, local login no";
const std::string kDeviceLine =
    "/dev/ttyUSB0, a device at 38400 bits/s (COM1: VOSKELT_COM1); chosen: DOOR.CFG names COM1";

TEST_F(CheckReportTest, AGoodRunWritesTheReportOnTheLineInTheGreetingsPlace) {
  EXPECT_EQ(checkDoor(), exit_status::kNormal);
  const std::string report =
      joined(with(reportOf(kRemoteLayout, kDeviceLine),
                  {"Failure: none", "Status: 0, the greeting would be sent"}),
             "\r\n");
  // The line opened at the rate the run would use, the report in one write
  // after the carrier test, then the exit sequence's close and DTR.
  ASSERT_EQ(sim.serial.events.size(), 3U);
  EXPECT_EQ(sim.serial.events[0].text, "COM1:14400,N,8,1,CS,DS");
  EXPECT_EQ(sim.serial.events[1].kind, SerialEvent::Kind::Write);
  EXPECT_EQ(sim.serial.events[1].text, report);
  EXPECT_EQ(sim.serial.events[2].kind, SerialEvent::Kind::Close);
  EXPECT_GE(sim.modem.statusReads(), 1);
  EXPECT_EQ(sim.modem.controlByte & 1, 1);
  EXPECT_EQ(sim.console.screen(), "");
  // The flag beside the text is false when the report went out over the caller's line and true
  // when the console showed it. The copy uses "\r\n" in both cases.
  EXPECT_EQ(sim.diagnostics.reportCopies,
            (std::vector<std::pair<std::string, bool>>{{report, false}}));
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

TEST_F(CheckReportTest, ALocalLoginShowsTheReportOnTheConsole) {
  writeFile("PCBOARD.SYS", localCallerRecord());
  EXPECT_EQ(checkDoor(), exit_status::kNormal);
  const std::vector<std::string> lines =
      with(reportOf("PCBOARD.SYS, the 1988 layout; first name \"JOHN\", ANSI yes, rate LOCA, local "
                    "login yes",
                    "none: a local login, the greeting shows on the console alone"),
           {"Failure: none", "Status: 0, the greeting would be sent"});
  EXPECT_EQ(sim.console.screen(), joined(lines, "\n"));
  // An event list that is not empty is still allowed, but its first event may not be an open: a
  // local login has no line to open.
  EXPECT_TRUE(sim.serial.events.empty() ||
              sim.serial.events.front().kind != SerialEvent::Kind::Open);
  ASSERT_EQ(sim.diagnostics.reportCopies.size(), 1U);
  EXPECT_EQ(sim.diagnostics.reportCopies[0], std::make_pair(joined(lines, "\r\n"), true));
}

// Each failure of a run is told in the report, on the console where its
// notices would have shown, and nowhere else.
struct FailureCase {
  const char* name;
  // Applied to the platform after SetUp has laid out a run that would succeed, so each case breaks
  // one thing only.
  std::function<void(sim::SimulatedPlatform&)> arrange;
  int status;
  // "not opened" for a failure before or at the open, and the full device description for one
  // after it.
  std::string line;  // the Caller's line line
  std::vector<std::string> failure;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CheckFailureTest : public CheckReportTest,
                         public ::testing::WithParamInterface<FailureCase> {};

// The whole console text is compared, not searched, so a stray notice before or after the report
// fails the test. The copy must hold the same lines, and the helper then rules out sysop lines, a
// log file and bytes on the line.
TEST_P(CheckFailureTest, IsToldInTheReportAlone) {
  const FailureCase& c = GetParam();
  c.arrange(sim);
  EXPECT_EQ(checkDoor(), c.status);
  const std::vector<std::string> lines = with(reportOf(kRemoteLayout, c.line), c.failure);
  EXPECT_EQ(sim.console.screen(), joined(lines, "\n"));
  ASSERT_EQ(sim.diagnostics.reportCopies.size(), 1U);
  EXPECT_EQ(sim.diagnostics.reportCopies[0], std::make_pair(joined(lines, "\r\n"), true));
  expectNothingButTheReport();
}

// Starts with a blank because it follows "10040 ": together they give the two blanks that a log
// line has before ON. It ends with the quote that closes the quoted log line.
const std::string kLogged = " ON 03-14-1991 AT 09:05:30\"";

INSTANTIATE_TEST_SUITE_P(
    Failures, CheckFailureTest,
    ::testing::Values(
        FailureCase{"HostConfigurationMissing",
                    [](sim::SimulatedPlatform& sim) { sim.files.remove("PCBOARD.DAT"); },
                    exit_status::kErrorLogged,
                    "not opened",
                    {"Failure: PCBOARD.DAT: cannot open the host configuration: No such file or "
                     "directory (error 53 in line 10040)",
                     "VOSKELT.ERR would get: \" ERROR  53  AT LINE  10040 " + kLogged,
                     "Status: 1, an error would be reported and logged"}},
        // Its two notices of its own stay in too.
        FailureCase{"HostConfigurationOutOfSync",
                    [](sim::SimulatedPlatform& sim) {
                      sim.files.write("PCBOARD.DAT", hostConfigText("com1"));
                    },
                    exit_status::kErrorLogged,
                    "not opened",
                    {"Failure: PCBOARD.DAT: line 44 begins \"com1\", not COM1, COM2 or NONE: the "
                     "file is not laid out as the door expects (error 255 in line 10040)",
                     "VOSKELT.ERR would get: \" ERROR  255  AT LINE  10040 " + kLogged,
                     "Status: 1, an error would be reported and logged"}},
        FailureCase{"PortNameRefused",
                    [](sim::SimulatedPlatform& sim) {
                      // A refused port name is the one failure here with a status of its own, 2,
                      // and without a "VOSKELT.ERR would get" line.
                      sim.files.write("DOOR.CFG", "COM3\r\nPCBOARD.SYS\r\nCHESS\r\n");
                    },
                    exit_status::kPortRefused,
                    "not opened",
                    {"Failure: DOOR.CFG: the port name \"COM3\" does not begin with COM1, com1, "
                     "COM2 or com2; the run ends without a log line (exit status 2)",
                     "Status: 2, the port name would be refused"}},
        FailureCase{"LineCannotBeOpened",
                    [](sim::SimulatedPlatform& sim) {
                      // The number and the words come from separate settings: openResult gives the
                      // 68 of the log line, reason the text shown after the colon.
                      sim.serial.openResult = error::kDeviceUnavailable;
                      sim.serial.reason = "No such file or directory";
                    },
                    exit_status::kErrorLogged,
                    "not opened",
                    {"Failure: /dev/ttyUSB0 (COM1): cannot open the caller's line: No such file "
                     "or directory (error 68 in line 10040)",
                     "VOSKELT.ERR would get: \" ERROR  68  AT LINE  10040 " + kLogged,
                     "Status: 1, an error would be reported and logged"}},
        // Once the line is open: the report cannot go on it, or the caller
        // has gone, so the console shows it, the line as it was.
        FailureCase{
            "ReportCannotBeWrittenOnTheLine",
            [](sim::SimulatedPlatform& sim) { sim.serial.writeResults = {error::kDeviceIo}; },
            exit_status::kErrorLogged,
            kDeviceLine,
            {"Failure: /dev/ttyUSB0 (COM1): cannot write the check's report to the "
             "caller's line: Input/output error (error 57 in line 200)",
             "VOSKELT.ERR would get: \" ERROR  57  AT LINE  200 " + kLogged,
             "Status: 1, an error would be reported and logged"}},
        FailureCase{"CarrierLostBeforeTheReport",
                    [](sim::SimulatedPlatform& sim) { sim.modem.statusScript = {0x00}; },
                    exit_status::kCarrierLost,
                    kDeviceLine,
                    {"Failure: none", "Status: 3, the caller's carrier would be found lost"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The run's own status where it fails, else the command's where that could
// not be started.
TEST_F(CheckReportTest, TheStatusIsTheRunsThenTheCommands) {
  // The fields are the command as given, the path found, the status, and the reason when it cannot
  // be started. 127 goes with a command not found or not given, 126 with one that was denied.
  const CommandSearch found{"slowdoor", "/usr/games/slowdoor", 0, ""};
  const CommandSearch missing{"slowdoor", "", 127, "No such file or directory"};
  const CommandSearch denied{"./slowdoor", "", 126, "Permission denied"};
  struct Case {
    std::optional<CommandSearch> command;
    bool runFails;
    int status;
    std::string commandLine;
    std::string statusLine;
  };
  // The case with a failing run and a missing command gives 1 and not 127: the run's failure wins,
  // though the status line still tells that COMMAND would not start.
  for (const Case& c : {
           Case{found, false, 0, "/usr/games/slowdoor, which can be started",
                "0, the greeting would be sent, then COMMAND would start"},
           Case{missing, false, 127,
                "slowdoor cannot be started: No such file or directory (status 127)",
                "127, the greeting would be sent, but COMMAND would not start"},
           Case{denied, false, 126, "./slowdoor cannot be started: Permission denied (status 126)",
                "126, the greeting would be sent, but COMMAND would not start"},
           Case{missing, true, 1,
                "slowdoor cannot be started: No such file or directory (status 127)",
                "1, an error would be reported and logged, but COMMAND would not start"},
           Case{CommandSearch{"", "", 127, "none follows \"--\""}, false, 127,
                "cannot be started: none follows \"--\" (status 127)",
                "127, the greeting would be sent, but COMMAND would not start"},
       }) {
    SCOPED_TRACE(c.statusLine);
    // All cases share one simulated platform, so without this at(0) below would read the first
    // case's report again.
    sim.diagnostics.reportCopies.clear();
    // Written anew each time, because the case with a failing run removes it and the case after
    // that needs it back.
    writeFile("PCBOARD.DAT", hostConfigText());
    if (c.runFails) removeFile("PCBOARD.DAT");
    EXPECT_EQ(checkDoor("DOOR.CFG/CHESS", c.command), c.status);
    const std::string report = sim.diagnostics.reportCopies.at(0).first;
    // The "\r\n" on both sides makes the search match a complete line, so text added at either end
    // of it would be noticed.
    EXPECT_NE(report.find("\r\nCommand: " + c.commandLine + "\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nStatus: " + c.statusLine + "\r\n"), std::string::npos) << report;
  }
}

// The drop file read, and the others of its directory with their ages:
// those of the call, and a file left from an older one.
TEST_F(CheckReportTest, TellsTheOtherDropFilesOfTheDirectory) {
  sim.files.makeDirectory("node1");
  // Far enough from zero that a file 73 hours old still has a positive time; the files below are
  // dated back from this stamp.
  sim.clock.stamp = 100h;
  sim.files.write("node1/DOOR.SYS", DoorSys{}.text()).modified = 100h - 5s;
  // This file is 12 s old but only 7 s older than the DOOR.SYS that is read, and counts as of the
  // call. The age against the file read decides, not the age against the clock.
  sim.files.write("node1/DORINFO1.DEF", "x\r\n").modified = 100h - 12s;
  // 73 hours are shown as 3 d: 73 / 24 is 3 with the remainder dropped.
  sim.files.write("node1/DOOR32.SYS", Door32Sys{}.text()).modified = 100h - 73h;
  // The newest file of the directory, yet neither read nor listed, because its name is not that of
  // a drop file.
  sim.files.write("node1/NOTES.TXT", "x\r\n").modified = 100h - 1s;
  EXPECT_EQ(checkDoorWithDropFile("node1"), exit_status::kNormal);
  const std::string report = sim.serial.received();
  EXPECT_NE(report.find("\r\nCaller file: node1/DOOR.SYS, 5 s old\r\nOther drop files in node1: "
                        "DORINFO1.DEF, 12 s old, of the call; DOOR32.SYS, 3 d old, left out as "
                        "older\r\nLayout: DOOR.SYS; first name \"JOHN\", ANSI yes, rate 38400, "
                        "local login no\r\nCaller's line: /dev/ttyUSB0, a device at 38400 bits/s "
                        "(COM1: VOSKELT_COM1); chosen: standard output is a pipe\r\n"),
            std::string::npos)
      << report;
  // Looks for pieces of the password and not just the whole of it, so a part cut out of the drop
  // file would be caught too. The surname must not show either; the report gives the first name
  // alone.
  EXPECT_FALSE(holdsPieceOf(report, kDoorSysPassword, 4));
  EXPECT_EQ(report.find("SMITH"), std::string::npos);
}

TEST(CheckTextsTest, AgesInTheUnitThatReadsBest) {
  struct Case {
    std::chrono::nanoseconds age;
    const char* text;
  };
  // Each unit is kept until two of the next are full: 119 s stays in seconds and 120 s becomes 2
  // min, 119 min stays and 2 h changes, 47 h stays and 48 h becomes 2 d. Fractions are dropped, so
  // 800 h, which is 33.3 days, reads 33 d. A file newer than the clock gets words instead of a
  // negative number.
  for (const Case& c :
       {Case{0s, "0 s old"}, Case{119s, "119 s old"}, Case{120s, "2 min old"},
        Case{119min, "119 min old"}, Case{2h, "2 h old"}, Case{47h, "47 h old"},
        Case{48h, "2 d old"}, Case{800h, "33 d old"}, Case{-1s, "dated ahead of the clock"}}) {
    // The first argument is the file's time and the second the present, so the case's age is
    // subtracted to get the time.
    EXPECT_EQ(ageText(1000h - c.age, 1000h), c.text) << c.text;
  }
}

TEST(CheckTextsTest, OtherDropFilesNewestFirstOfTheCallOrOlder) {
  // With door.sys read at 100 s, the files of 95 s are 5 s older and of the call, while CHAIN.TXT
  // at 89 s is 11 s older and left out. README is no drop file, and PCBOARD.SYS is skipped for the
  // false in its third field. Names match in either case, as door.sys shows.
  const std::vector<DirectoryEntry> entries = {
      {"door.sys", 100s, true},   {"DOOR32.SYS", 95s, true}, {"CHAIN.TXT", 89s, true},
      {"PCBOARD.SYS", 1s, false}, {"README", 99s, true},     {"DORINFO1.DEF", 95s, true}};
  EXPECT_EQ(otherDropFilesText(entries, "door.sys", 100s),
            "DOOR32.SYS, 5 s old, of the call; DORINFO1.DEF, 5 s old, of the call; CHAIN.TXT, "
            "11 s old, left out as older");
  // The file that was read does not count among the others, so alone it gives "none" and not an
  // empty text.
  EXPECT_EQ(otherDropFilesText({{"door.sys", 100s, true}}, "door.sys", 100s), "none");
}

}  // namespace
}  // namespace voskelt::test
