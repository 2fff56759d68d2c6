// The Linux sysop diagnostics: which standard errors get the line, and when
// the system log gets it instead.

#include "platform/linux/sysop_diagnostics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "harness/environment.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"

namespace voskelt::test {
namespace {

using harness::PseudoTerminal;
using harness::ScopedVariable;

struct Stream {
  harness::Pipe pipe;
  Stream() { harness::openPipe(pipe); }
  [[nodiscard]] int writeEnd() const { return pipe.writeEnd.get(); }
  [[nodiscard]] std::string taken() const {
    std::string bytes;
    harness::readAvailable(pipe.readEnd.get(), bytes);
    return bytes;
  }
};

constexpr const char* kLine = "voskelt: PCBOARD.DAT: cannot open the host configuration";
// The same line as the system log, which names the program itself, gets it.
constexpr const char* kLoggedLine = "PCBOARD.DAT: cannot open the host configuration";

// What the diagnostics gave the system log.
struct SystemLogLines {
  std::vector<std::string> lines;
  bool taking = true;
  LinuxSysopDiagnostics::SystemLog writer() {
    return [this](std::string_view line) {
      lines.emplace_back(line);
      return taking;
    };
  }
};

TEST(LinuxSysopDiagnosticsTest, WritesTheLineToAnotherStream) {
  PseudoTerminal line;
  const ScopedVariable com1("VOSKELT_COM1", line.slavePath());
  Stream error;
  Stream output;
  SystemLogLines systemLog;
  LinuxSysopDiagnostics diagnostics(error.writeEnd(), output.writeEnd(), configuredPortMapping(),
                                    systemLog.writer());
  diagnostics.setCallerPort("COM1");
  diagnostics.report(kLine);
  EXPECT_EQ(error.taken(), std::string(kLine) + "\n");
  EXPECT_EQ(output.taken(), "");
  EXPECT_TRUE(systemLog.lines.empty());
}

// The caller's line open on standard error under its own path or any other
// node of the device, before the door has opened it.
TEST(LinuxSysopDiagnosticsTest, LeavesTheLineOutWhenStandardErrorIsTheCallersLine) {
  PseudoTerminal line;
  const int slave = line.holdSlave(PseudoTerminal::SlaveMode::AsMade, true);
  Stream output;
  for (const char* port : {"COM1", "COM2"}) {
    const int number = port[3] - '0';
    const ScopedVariable mapped("VOSKELT_COM" + std::to_string(number), line.slavePath());
    SystemLogLines systemLog;
    LinuxSysopDiagnostics diagnostics(slave, output.writeEnd(), configuredPortMapping(),
                                      systemLog.writer());
    diagnostics.setCallerPort(port);
    diagnostics.report(kLine);
    EXPECT_EQ(line.readArrived(std::chrono::milliseconds(50)), "") << port;
    EXPECT_EQ(systemLog.lines, std::vector<std::string>{kLoggedLine}) << port;
  }
}

// The caller's line on standard output (VOSKELT_COM<n>=-), and standard
// error the same pipe or socket.
TEST(LinuxSysopDiagnosticsTest, LeavesTheLineOutWhenStandardErrorIsTheLineOnStandardOutput) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  Stream output;
  const harness::Fd sameAsOutput(::fcntl(output.writeEnd(), F_DUPFD_CLOEXEC, 3));
  SystemLogLines sameLog;
  LinuxSysopDiagnostics sameStream(sameAsOutput.get(), output.writeEnd(), configuredPortMapping(),
                                   sameLog.writer());
  sameStream.setCallerPort("COM1");
  sameStream.report(kLine);
  EXPECT_EQ(output.taken(), "");
  EXPECT_EQ(sameLog.lines, std::vector<std::string>{kLoggedLine});

  Stream error;
  SystemLogLines otherLog;
  LinuxSysopDiagnostics otherStream(error.writeEnd(), output.writeEnd(), configuredPortMapping(),
                                    otherLog.writer());
  otherStream.setCallerPort("COM1");
  otherStream.report(kLine);
  EXPECT_EQ(error.taken(), std::string(kLine) + "\n");
  EXPECT_TRUE(otherLog.lines.empty());
}

// The caller's socket handed over beside a standard output that the host
// may relay to the same caller: standard error on that standard output gets
// no line either, on any other stream it does.
TEST(LinuxSysopDiagnosticsTest, LeavesTheLineOutOfAStandardOutputThatMayReachTheCaller) {
  Stream output;
  Stream socket;
  for (const bool reaches : {true, false}) {
    SCOPED_TRACE(reaches ? "reaches the caller" : "does not");
    PortMapping ports;
    ports.handComOneTo(socket.writeEnd(), reaches);
    const harness::Fd sameAsOutput(::fcntl(output.writeEnd(), F_DUPFD_CLOEXEC, 3));
    SystemLogLines systemLog;
    LinuxSysopDiagnostics diagnostics(sameAsOutput.get(), output.writeEnd(), ports,
                                      systemLog.writer());
    diagnostics.setCallerPort("COM1");
    diagnostics.report(kLine);
    EXPECT_EQ(output.taken(), reaches ? "" : std::string(kLine) + "\n");
    EXPECT_EQ(systemLog.lines,
              reaches ? std::vector<std::string>{kLoggedLine} : std::vector<std::string>{});
  }
}

// Only the configured port counts once it is known; before, and for a
// name that maps to no device, both COM1 and COM2 do.
TEST(LinuxSysopDiagnosticsTest, AnUnknownPortIsEitherOfTheTwo) {
  PseudoTerminal line;
  const int slave = line.holdSlave(PseudoTerminal::SlaveMode::AsMade, true);
  const ScopedVariable com2("VOSKELT_COM2", line.slavePath());
  Stream output;
  struct Case {
    const char* port;  // null: not told
    bool shown;
  };
  for (const Case c : {Case{nullptr, false}, Case{"NONE", false}, Case{"COM1 X", false},
                       Case{"COM1", true}, Case{"COM2", false}}) {
    SystemLogLines systemLog;
    LinuxSysopDiagnostics diagnostics(slave, output.writeEnd(), configuredPortMapping(),
                                      systemLog.writer());
    if (c.port != nullptr) diagnostics.setCallerPort(c.port);
    diagnostics.report(kLine);
    const char* told = c.port == nullptr ? "not told" : c.port;
    EXPECT_EQ(line.readArrived(std::chrono::milliseconds(50)),
              c.shown ? std::string(kLine) + "\r\n" : "")
        << told;
    EXPECT_EQ(systemLog.lines.size(), c.shown ? 0U : 1U) << told;
  }
}

// A standard error that nobody reads: closed, or /dev/null as a host's socket
// mode leaves it. A plain file is read later, and keeps the line.
TEST(LinuxSysopDiagnosticsTest, AStandardErrorThatGoesNowhereLeavesTheLineToTheSystemLog) {
  Stream output;
  const harness::Fd null = harness::openNull();
  const std::string path =
      ::testing::TempDir() + "voskelt-diagnostics-" + std::to_string(::getpid());
  const harness::Fd file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_GE(file.get(), 0);
  ::unlink(path.c_str());
  struct Case {
    const char* name;
    int errorFd;
    bool logged;
  };
  for (const Case c : {Case{"closed", 1000, true}, Case{"/dev/null", null.get(), true},
                       Case{"a file", file.get(), false}}) {
    SystemLogLines systemLog;
    LinuxSysopDiagnostics diagnostics(c.errorFd, output.writeEnd(), configuredPortMapping(),
                                      systemLog.writer());
    diagnostics.setCallerPort("COM1");
    diagnostics.report(kLine);
    EXPECT_EQ(systemLog.lines,
              c.logged ? std::vector<std::string>{kLoggedLine} : std::vector<std::string>{})
        << c.name;
  }
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), static_cast<off_t>(std::string(kLine).size() + 1));
}

// A standard error that takes nothing is given up, not waited on; the line
// it did not take, and every one after, goes to the system log.
TEST(LinuxSysopDiagnosticsTest, AFullStandardErrorDoesNotHoldTheDoor) {
  Stream error;
  Stream output;
  ASSERT_EQ(::fcntl(error.writeEnd(), F_SETFL, O_NONBLOCK), 0);
  std::string block(65536, '.');
  while (::write(error.writeEnd(), block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(::fcntl(error.writeEnd(), F_SETFL, 0), 0);
  SystemLogLines systemLog;
  LinuxSysopDiagnostics diagnostics(error.writeEnd(), output.writeEnd(), configuredPortMapping(),
                                    systemLog.writer());
  const auto start = std::chrono::steady_clock::now();
  diagnostics.report(kLine);
  diagnostics.report(kLine);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(systemLog.lines, std::vector<std::string>(2, kLoggedLine));
}

// A system log that did not take a line (none there, or full for the time
// limit) is not tried again in the run.
TEST(LinuxSysopDiagnosticsTest, ASystemLogThatTookNothingIsGivenUp) {
  Stream output;
  const harness::Fd null = harness::openNull();
  SystemLogLines systemLog;
  systemLog.taking = false;
  LinuxSysopDiagnostics diagnostics(null.get(), output.writeEnd(), configuredPortMapping(),
                                    systemLog.writer());
  diagnostics.report(kLine);
  diagnostics.report(kLine);
  EXPECT_EQ(systemLog.lines, std::vector<std::string>{kLoggedLine});
}

// The last resort gets a line only when neither standard error nor the
// system log took it; the given-up system log is not asked again.
TEST(LinuxSysopDiagnosticsTest, TheLastResortGetsWhatTheSystemLogDidNotTake) {
  struct Case {
    const char* name;
    bool errorTakes;
    bool logTakes;
    std::vector<std::string> logged;
    std::vector<std::string> lastResort;
  };
  const std::vector<Case> cases = {
      {"standard error takes it", true, false, {}, {}},
      {"the system log takes it", false, true, {kLoggedLine, kLoggedLine}, {}},
      {"neither takes it", false, false, {kLoggedLine}, {kLoggedLine, kLoggedLine}},
  };
  for (const Case& c : cases) {
    Stream output;
    Stream error;
    const harness::Fd null = harness::openNull();
    SystemLogLines systemLog;
    systemLog.taking = c.logTakes;
    SystemLogLines lastResort;
    LinuxSysopDiagnostics diagnostics(c.errorTakes ? error.writeEnd() : null.get(),
                                      output.writeEnd(), configuredPortMapping(),
                                      systemLog.writer(), lastResort.writer());
    diagnostics.report(kLine);
    diagnostics.report(kLine);
    EXPECT_EQ(error.taken(), c.errorTakes ? std::string(kLine) + "\n" + kLine + "\n" : "")
        << c.name;
    EXPECT_EQ(systemLog.lines, c.logged) << c.name;
    EXPECT_EQ(lastResort.lines, c.lastResort) << c.name;
  }
}

// voskelt --check asks where a line would go: the same choice as report()
// makes, told with what was passed over, and no line sent anywhere.
TEST(LinuxSysopDiagnosticsTest, TellsWhereALineWouldGoWithoutSendingOne) {
  struct Case {
    const char* name;
    bool errorIsThePipe;  // else /dev/null
    bool logTakes;
    bool lastResortTakes;
    std::string destination;
  };
  const std::string null = "standard error is /dev/null, a character device";
  for (const Case& c : {
           Case{"standard error", true, true, true, "standard error, a pipe"},
           Case{"the system log", false, true, true, "LOG (" + null + ")"},
           Case{"the last resort", false, false, true, "FILE (" + null + "; NO LOG)"},
           Case{"nowhere", false, false, false, "nowhere (" + null + "; NO LOG; NO FILE)"},
       }) {
    SCOPED_TRACE(c.name);
    Stream output;
    Stream error;
    const harness::Fd devNull = harness::openNull();
    SystemLogLines systemLog;
    SystemLogLines lastResort;
    LinuxSysopDiagnostics diagnostics(c.errorIsThePipe ? error.writeEnd() : devNull.get(),
                                      output.writeEnd(), configuredPortMapping(),
                                      systemLog.writer(), lastResort.writer());
    diagnostics.probeSinksWith(
        [&c] {
          return SinkState{c.logTakes, c.logTakes ? "LOG" : "NO LOG"};
        },
        [&c] {
          return SinkState{c.lastResortTakes, c.lastResortTakes ? "FILE" : "NO FILE"};
        });
    EXPECT_EQ(diagnostics.destination(), c.destination);
    EXPECT_EQ(error.taken(), "");
    EXPECT_TRUE(systemLog.lines.empty());
    EXPECT_TRUE(lastResort.lines.empty());
  }
}

// The caller's line passed over by name; and a last resort that is not
// there counts as none, whatever its probe says.
TEST(LinuxSysopDiagnosticsTest, TellsTheCallersLinePassedOver) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  Stream output;
  const harness::Fd sameAsOutput(::fcntl(output.writeEnd(), F_DUPFD_CLOEXEC, 3));
  SystemLogLines systemLog;
  LinuxSysopDiagnostics diagnostics(sameAsOutput.get(), output.writeEnd(), configuredPortMapping(),
                                    systemLog.writer());
  diagnostics.probeSinksWith(
      [] {
        return SinkState{false, "NO LOG"};
      },
      [] {
        return SinkState{true, "FILE"};
      });
  diagnostics.setCallerPort("COM1");
  EXPECT_EQ(diagnostics.destination(),
            "nowhere (standard error is the caller's line; NO LOG; FILE)");
}

// The check's report goes to standard error as well, unless that is the
// caller's line, goes nowhere, or is the console that showed it already.
TEST(LinuxSysopDiagnosticsTest, CopiesTheReportToAStandardErrorOfItsOwn) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  const std::string report = "voskelt --check: ...\r\nStatus: 0\r\n";
  Stream output;
  Stream error;
  const harness::Fd sameAsOutput(::fcntl(output.writeEnd(), F_DUPFD_CLOEXEC, 3));
  struct Case {
    const char* name;
    int errorFd;
    const char* port;  // null: no line
    bool onConsole;
    bool copied;
  };
  for (const Case& c :
       {Case{"a pipe of its own", error.writeEnd(), "COM1", false, true},
        Case{"beside the console", error.writeEnd(), nullptr, true, true},
        Case{"the caller's line", sameAsOutput.get(), "COM1", false, false},
        Case{"the console that showed it", sameAsOutput.get(), nullptr, true, false},
        // COM2, not standard output, is the line: standard
        // output is only the console.
        Case{"the console, the report on a line", sameAsOutput.get(), "COM2", false, true}}) {
    SCOPED_TRACE(c.name);
    SystemLogLines systemLog;
    LinuxSysopDiagnostics diagnostics(c.errorFd, output.writeEnd(), configuredPortMapping(),
                                      systemLog.writer());
    if (c.port != nullptr) diagnostics.setCallerPort(c.port);
    diagnostics.copyReport(report, c.onConsole);
    EXPECT_EQ(error.taken() + output.taken(), c.copied ? report : "");
    EXPECT_TRUE(systemLog.lines.empty());
  }
}

}  // namespace
}  // namespace voskelt::test
