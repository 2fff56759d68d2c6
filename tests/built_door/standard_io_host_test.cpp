// The built door started as today's BBS hosts start a native door: the
// caller on its standard input, output and error, either a cooked
// pseudo-terminal that is its controlling terminal (the door in a session
// of its own) or three pipes, with VOSKELT_COM1=-.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "harness/environment.h"
#include "harness/escape.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/kernel_tty.h"
#include "support/built_door.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

using harness::PseudoTerminal;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Caller { Terminal, Pipes };

void PrintTo(Caller caller, std::ostream* os) {
  *os << (caller == Caller::Terminal ? "Terminal" : "Pipes");
}

// What the host does besides starting the door and reading it.
enum class Host {
  Reads,
  // The terminal is stopped until the door has set it up, so that the
  // settings it writes with are seen before it gives them back.
  ReadsOnceSetUp,
  // The terminal's far end closes right after the start. The door starts
  // with SIGHUP ignored, as under nohup: with it at its default, a hang-up
  // before the door's first instruction would kill it, and nothing the door
  // does could change that. The terminal is stopped, so that not even the
  // first write can get through before the hang-up.
  HangsUpAtOnce,
  ReaderGone,    // the pipe's reading end closed before the start
  TakesNothing,  // a stopped terminal, or a full pipe read only at the end
};

struct HostRun {
  harness::Ending ending;
  std::string callerBytes;  // on the terminal or the output pipe
  std::string errors;       // on the error pipe
  SteadyClock::duration took{};
  std::optional<kernel::LineSettings> settingsBefore;     // the terminal's, as made
  std::optional<kernel::LineSettings> settingsWhileOpen;  // once the door has set it up
  std::optional<kernel::LineSettings> settings;           // the terminal's, at the end
  int hostFlags = -1;  // the status flags of the host's terminal descriptor, at the end
};

void PrintTo(const HostRun& run, std::ostream* os) {
  *os << "status " << run.ending.status() << (run.ending.timedOut ? " (timed out)" : "")
      << " after " << std::chrono::duration<double>(run.took).count() << " s, caller ["
      << harness::escapeBytes(run.callerBytes) << "], errors [" << run.errors << "]";
}

// The terminal's settings once the door has made it raw, or as they are at
// the deadline.
std::optional<kernel::LineSettings> awaitSetUp(const PseudoTerminal& pty,
                                               SteadyClock::time_point deadline) {
  std::optional<kernel::LineSettings> settings = kernel::lineSettings(pty.master());
  while (settings && (settings->localFlags & ICANON) != 0 && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    settings = kernel::lineSettings(pty.master());
  }
  return settings;
}

// Starts the built door in the current directory as such a host does and
// reads what reaches the caller until it ends.
HostRun runOnStandardIo(Caller caller, Host host = Host::Reads, const std::string& com1 = "-") {
  harness::Launch launch;
  launch.program = VOSKELT_DOOR_PATH;
  launch.arguments = {"DOOR.CFG/CHESS"};
  launch.environment = harness::programEnvironment({"PCB"}, 1, com1);
  launch.defaultSignals = true;

  HostRun run;
  PseudoTerminal pty;
  harness::Pipe input;
  harness::Pipe output;
  harness::Pipe errors;
  std::vector<harness::Source> sources;
  std::size_t filled = 0;
  int terminal = -1;
  if (caller == Caller::Terminal) {
    // As made: ICANON, ECHO, OPOST and ONLCR, a new terminal's settings.
    terminal = pty.holdSlave(PseudoTerminal::SlaveMode::AsMade);
    run.settingsBefore = kernel::lineSettings(pty.master());
    if (host != Host::Reads) {
      EXPECT_EQ(::tcflow(terminal, TCOOFF), 0);
    }
    launch.input = launch.output = launch.errors = terminal;
    launch.controllingTerminal = true;
    sources.push_back({pty.master(), &run.callerBytes});
  } else {
    harness::openPipe(input);
    harness::openPipe(output);
    harness::openPipe(errors);
    if (host == Host::TakesNothing) {
      const int flags = ::fcntl(output.writeEnd.get(), F_GETFL);
      EXPECT_EQ(::fcntl(output.writeEnd.get(), F_SETFL, flags | O_NONBLOCK), 0);
      filled = fillUp(output.writeEnd.get());
      EXPECT_EQ(::fcntl(output.writeEnd.get(), F_SETFL, flags), 0);
    }
    if (host == Host::ReaderGone) output.readEnd.reset();
    launch.input = input.readEnd.get();
    launch.output = output.writeEnd.get();
    launch.errors = errors.writeEnd.get();
    if (host != Host::ReaderGone && host != Host::TakesNothing) {
      sources.push_back({output.readEnd.get(), &run.callerBytes});
    }
    sources.push_back({errors.readEnd.get(), &run.errors});
  }

  struct sigaction hangUp {};
  if (host == Host::HangsUpAtOnce) {
    launch.defaultSignals = false;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    EXPECT_EQ(::sigaction(SIGHUP, &ignore, &hangUp), 0);
  }
  const SteadyClock::time_point started = SteadyClock::now();
  harness::Child door(launch);
  if (host == Host::HangsUpAtOnce) {
    EXPECT_EQ(::sigaction(SIGHUP, &hangUp, nullptr), 0);
  }
  input.readEnd.reset();
  output.writeEnd.reset();
  errors.writeEnd.reset();
  if (host == Host::HangsUpAtOnce) pty.closeMaster();
  if (caller == Caller::Terminal && host == Host::ReadsOnceSetUp) {
    run.settingsWhileOpen = awaitSetUp(pty, started + 3s);
    EXPECT_EQ(::tcflow(terminal, TCOON), 0);
  }
  run.ending = door.collect(sources, started + 90s);
  run.took = SteadyClock::now() - started;
  if (caller == Caller::Terminal) {
    if (host == Host::TakesNothing) {
      EXPECT_EQ(::tcflow(terminal, TCOON), 0);
      run.callerBytes += pty.readArrived();
    }
    if (host != Host::HangsUpAtOnce) run.settings = kernel::lineSettings(pty.master());
    run.hostFlags = ::fcntl(terminal, F_GETFL);
  } else if (host == Host::TakesNothing) {
    harness::readAvailable(output.readEnd.get(), run.callerBytes);
    run.callerBytes.erase(0, filled);
  }
  return run;
}

bool endedWith(const HostRun& run, int status) {
  return run.ending.exited && !run.ending.timedOut && run.ending.exitStatus == status;
}

// The settings a serial line gets, while the door writes, and the host's
// descriptor given back blocking, as the host made it. The terminal on
// standard output gets its own settings back; a device that the door opens
// (/dev/stdin) keeps the line's, as any serial port.
void expectSetUpAsALine(const HostRun& run, bool handedOver) {
  ASSERT_TRUE(run.settingsWhileOpen.has_value());
  ASSERT_TRUE(run.settings.has_value());
  EXPECT_EQ(*run.settings == *run.settingsBefore, handedOver);
  const kernel::LineSettings& settings = handedOver ? *run.settingsWhileOpen : *run.settings;
  EXPECT_EQ(settings.outputRate, 14400U);
  EXPECT_EQ(settings.controlFlags & (CSIZE | PARENB | CSTOPB), static_cast<std::uint32_t>(CS8));
  EXPECT_EQ(settings.controlFlags & (HUPCL | CRTSCTS), 0U);
  EXPECT_EQ(settings.inputFlags & (IXON | IXOFF), 0U);
  EXPECT_EQ(settings.outputFlags & OPOST, 0U);
  EXPECT_EQ(settings.localFlags & (ICANON | ECHO | ISIG), 0U);
  EXPECT_GE(run.hostFlags, 0);
  EXPECT_EQ(run.hostFlags & O_NONBLOCK, 0);
}

class StandardIoHostTest : public HostDirectoryTest {
 protected:
  void writeCaller(const std::map<int, std::string>& changes) {
    std::map<int, std::string> fields = remoteAnsiCaller();
    for (const auto& [field, text] : changes) fields[field] = text;
    writeFile("PCBOARD.SYS", callerRecordBytes(fields));
  }
};

// The greeting ------------------------------------------------------------------

struct GreetingCase {
  const char* name;
  Caller caller;
  const char* com1;
  std::map<int, std::string> record;  // changes to the remote caller's fields
  bool ansi;
};

void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }

class GreetingTest : public StandardIoHostTest,
                     public ::testing::WithParamInterface<GreetingCase> {};

// A 1988 record with PCBOARD.DAT: the caller gets the greeting once, in the
// colours the record asks for, whether or not it also asks for the local
// echo, and nothing else.
TEST_P(GreetingTest, CallerGetsTheGreetingOnceAndNothingElse) {
  const GreetingCase& c = GetParam();
  writeCaller(c.record);
  const HostRun run = runOnStandardIo(c.caller, Host::ReadsOnceSetUp, c.com1);
  EXPECT_TRUE(endedWith(run, exit_status::kNormal)) << ::testing::PrintToString(run);
  EXPECT_EQ(harness::escapeBytes(run.callerBytes),
            harness::escapeBytes(greetingBytes("JOHN", "CHESS", c.ansi)));
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  if (c.caller == Caller::Terminal) expectSetUpAsALine(run, std::string(c.com1) == "-");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, GreetingTest,
    ::testing::Values(
        GreetingCase{"TerminalAnsiWithEcho", Caller::Terminal, "-", {}, true},
        GreetingCase{"TerminalPlainWithEcho", Caller::Terminal, "-", {{9, " 0"}}, false},
        GreetingCase{"TerminalAnsiWithoutEcho", Caller::Terminal, "-", {{1, " 0"}}, true},
        GreetingCase{"TerminalByDevStdin", Caller::Terminal, "/dev/stdin", {}, true},
        GreetingCase{"PipesAnsiWithEcho", Caller::Pipes, "-", {}, true},
        GreetingCase{"PipesPlainWithEcho", Caller::Pipes, "-", {{9, " 0"}}, false},
        GreetingCase{"PipesAnsiWithoutEcho", Caller::Pipes, "-", {{1, " 0"}}, true}),
    [](const ::testing::TestParamInfo<GreetingCase>& info) { return info.param.name; });

// The newer record of today's hosts, read without PCBOARD.DAT -------------------------

struct NewerCase {
  const char* name;
  Caller caller;
  NewerRecord record;
  const char* openingRate;  // line 45 of a PCBOARD.DAT beside the record; null: none
  std::string callerBytes;
  std::uint32_t lineRate;  // the terminal's, 0: not set up
};

void PrintTo(const NewerCase& c, std::ostream* os) { *os << c.name; }

class StandardIoNewerRecordTest : public StandardIoHostTest,
                                  public ::testing::WithParamInterface<NewerCase> {};

TEST_P(StandardIoNewerRecordTest, CallerGetsTheGreetingOnceWithoutAByteOfThePassword) {
  const NewerCase& c = GetParam();
  writeFile("PCBOARD.SYS", c.record.bytes());
  if (c.openingRate == nullptr) {
    removeFile("PCBOARD.DAT");
  } else {
    writeFile("PCBOARD.DAT", hostConfigText("COM1", c.openingRate));
  }
  const HostRun run = runOnStandardIo(c.caller, Host::ReadsOnceSetUp);
  EXPECT_TRUE(endedWith(run, exit_status::kNormal)) << ::testing::PrintToString(run);
  EXPECT_EQ(harness::escapeBytes(run.callerBytes), harness::escapeBytes(c.callerBytes));
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  EXPECT_FALSE(holdsPieceOf(run.callerBytes, c.record.password));
  if (c.caller == Caller::Terminal) {
    ASSERT_TRUE(run.settingsWhileOpen.has_value());
    EXPECT_EQ(run.settingsWhileOpen->outputRate, c.lineRate);
    EXPECT_EQ(run.settingsWhileOpen->localFlags & ICANON, 0U);
    EXPECT_EQ(run.settings, run.settingsBefore);
  }
}

const std::string kGreeting = greetingBytes("JOHN", "CHESS");
const std::string kPlainGreeting = greetingBytes("JOHN", "CHESS", false);

INSTANTIATE_TEST_SUITE_P(
    TodaysHosts, StandardIoNewerRecordTest,
    ::testing::Values(
        NewerCase{"TerminalBlankPadded144Telnet", Caller::Terminal,
                  newerRecord(144, ' ', "Telne", "38400", 'Y', {{128, 1}}), nullptr, kGreeting,
                  38400},
        NewerCase{"TerminalNulPadded144", Caller::Terminal,
                  newerRecord(144, '\0', "3840", "", 'N', {{128, '1'}}), nullptr, kGreeting, 38400},
        NewerCase{"TerminalRecord128WithoutGraphics", Caller::Terminal,
                  newerRecord(128, '\0', "RLogi", "", 'N', {}), nullptr, kPlainGreeting, 38400},
        NewerCase{"TerminalPortSpeed57600", Caller::Terminal,
                  newerRecord(128, ' ', "14400", "57600", 'Y', {}), nullptr, kGreeting, 57600},
        // Read in the 1988 layout, offset 41 would greet the caller with the password.
        NewerCase{"TerminalHandMadeHostConfigurationAt19200", Caller::Terminal,
                  newerRecord(144, ' ', "Telne", "38400", 'Y', {{128, 1}}), "19200", kGreeting,
                  38400},
        NewerCase{"PipesBlankPadded144Telnet", Caller::Pipes,
                  newerRecord(144, ' ', "Telne", "38400", 'Y', {{128, 1}}), nullptr, kGreeting, 0},
        NewerCase{"PipesRecord128WithoutGraphics", Caller::Pipes,
                  newerRecord(128, '\0', "RLogi", "", 'N', {}), nullptr, kPlainGreeting, 0},
        // A local login shows the greeting on the console, which is the pipe:
        // in CR LF there.
        NewerCase{"PipesLocal148", Caller::Pipes,
                  newerRecord(148, ' ', "Local", "57600", 'Y', {{125, 1}}), nullptr,
                  withCrBeforeLineFeeds(greetingConsole("JOHN", "CHESS")), 0}),
    [](const ::testing::TestParamInfo<NewerCase>& info) { return info.param.name; });

// Notices before the line is open go to the console, which is the caller's
// terminal or pipe: a terminal still cooked gives its line ends their CR, on
// a pipe the console writes CR LF itself.
TEST_F(StandardIoHostTest, NoticesBeforeTheLineIsOpenReachTheCaller) {
  writeFile("PCBOARD.DAT", hostConfigText("com1"));
  const std::string notices = failureNotices(outOfSyncNotices("\r\n"), 255, 10040);
  for (const Caller caller : {Caller::Terminal, Caller::Pipes}) {
    SCOPED_TRACE(caller == Caller::Terminal ? "terminal" : "pipes");
    const HostRun run = runOnStandardIo(caller);
    EXPECT_TRUE(endedWith(run, exit_status::kErrorLogged)) << ::testing::PrintToString(run);
    EXPECT_EQ(run.callerBytes, notices);
  }
  expectLogLines(readFile("VOSKELT.ERR"), 255, 10040, 2);
}

// The caller gone -------------------------------------------------------------------

// The terminal hangs up as the door starts: the run ends at once, through
// the carrier watch (3) or, when the hang-up comes before the line is set
// up, the failed set-up (1).
TEST_F(StandardIoHostTest, HangUpOfTheTerminalEndsTheRunAtOnce) {
  const HostRun run = runOnStandardIo(Caller::Terminal, Host::HangsUpAtOnce);
  EXPECT_TRUE(endedWith(run, exit_status::kCarrierLost)) << ::testing::PrintToString(run);
  EXPECT_LT(run.took, 2s) << ::testing::PrintToString(run);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

TEST_F(StandardIoHostTest, PipeWhoseReaderHasGoneEndsTheRunAtOnce) {
  const HostRun run = runOnStandardIo(Caller::Pipes, Host::ReaderGone);
  EXPECT_TRUE(endedWith(run, exit_status::kCarrierLost)) << ::testing::PrintToString(run);
  EXPECT_LT(run.took, 2s) << ::testing::PrintToString(run);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

// A named pipe whose reader has gone cannot even be opened again (ENXIO):
// the caller gone as well, in either form.
TEST_F(StandardIoHostTest, NamedPipeWhoseReaderHasGoneEndsTheRunAtOnce) {
  ASSERT_EQ(::mkfifo("caller", 0600), 0);
  harness::Fd writer;
  {
    const harness::Fd reader(::open("caller", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.get(), 0);
    writer.reset(::open("caller", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(writer.get(), 0);
  }
  writeFile("DOOR.SYS", DoorSys{}.text());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"DOOR.CFG/CHESS"}, {"--drop-file", "DOOR.SYS", "CHESS"}}) {
    SCOPED_TRACE(arguments.front());
    Surroundings surroundings;
    surroundings.arguments = arguments;
    surroundings.com1 = "-";
    surroundings.output = writer.get();
    const Ended ended = runBuiltDoor(surroundings);
    EXPECT_TRUE(exitedWith(ended, exit_status::kCarrierLost)) << ::testing::PrintToString(ended);
    EXPECT_LT(ended.took, 2s) << ::testing::PrintToString(ended);
    EXPECT_EQ(ended.errors, "");
    EXPECT_FALSE(fileExists("VOSKELT.ERR")) << readFile("VOSKELT.ERR");
  }
}

// A host that left standard output closed: the door puts /dev/null there, which
// cannot carry the caller, so the run is refused and logged instead of
// greeting no one with status 0.
TEST_F(StandardIoHostTest, ClosedStandardOutputIsNoLine) {
  Surroundings surroundings;
  surroundings.com1 = "-";
  surroundings.closed = {STDOUT_FILENO};
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
  expectLogLines(readFile("VOSKELT.ERR"), 68, 10040);
}

// A standard output that takes nothing ------------------------------------------------

class TakesNothingTest : public StandardIoHostTest, public ::testing::WithParamInterface<Caller> {};

// Every write gives up about two seconds after the last byte went in, as
// on a stuck serial line; the tenth failed write ends the run.
TEST_P(TakesNothingTest, WritesAreBoundedAsOnASerialLine) {
  const HostRun run = runOnStandardIo(GetParam(), Host::TakesNothing);
  EXPECT_TRUE(endedWith(run, exit_status::kErrorLogged)) << ::testing::PrintToString(run);
  EXPECT_GE(run.took, 15s) << ::testing::PrintToString(run);
  EXPECT_LT(run.took, 60s) << ::testing::PrintToString(run);
  expectLogLines(readFile("VOSKELT.ERR"), 57, 10170);
}

INSTANTIATE_TEST_SUITE_P(Hosts, TakesNothingTest,
                         ::testing::Values(Caller::Terminal, Caller::Pipes),
                         [](const ::testing::TestParamInfo<Caller>& info) {
                           return info.param == Caller::Terminal ? "StoppedTerminal" : "FullPipe";
                         });

}  // namespace
}  // namespace voskelt::test
