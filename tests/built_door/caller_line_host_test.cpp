// The built door finding the caller's line among what today's hosts hand
// it: the caller's TCP socket that DOOR32.SYS names, before whatever
// standard output the host left the door (its own terminal, the journal's
// socket, a log pipe, a relay to the same caller); a terminal that hung up
// before the start; a door run as a user of its own on the host's terminal
// or pipe; the notices before the line is open, in CR LF on a pipe or a
// socket. Each case: the caller's bytes, the status, VOSKELT.ERR and the
// sysop's line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "harness/environment.h"
#include "harness/escape.h"
#include "harness/loopback.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "support/built_door.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

using harness::Connection;
using harness::Fd;
using harness::PseudoTerminal;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The number the DOOR32.SYS names: not one of the standard three.
constexpr int kHandle = 5;

struct HostRun {
  harness::Ending ending;
  std::string callerBytes;
  std::string output;  // what standard output got, where it is not the caller's
  std::string sysopLine;
};

void PrintTo(const HostRun& run, std::ostream* os) {
  *os << "status " << run.ending.status() << (run.ending.timedOut ? " (timed out)" : "")
      << ", caller [" << harness::escapeBytes(run.callerBytes) << "], output ["
      << harness::escapeBytes(run.output) << "], sysop [" << run.sysopLine << "]";
}

bool endedWith(const HostRun& run, int status) {
  return run.ending.exited && !run.ending.timedOut && run.ending.exitStatus == status;
}

// An AF_UNIX stream socket pair: the door's end and the test's, which does
// not block.
std::array<Fd, 2> unixStreamPair() {
  std::array<int, 2> ends{};
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
  EXPECT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  return {Fd(ends[0]), Fd(ends[1])};
}

// Runs the door to its end, reading `sources` and, where the launch gives it
// no standard error of its own, a pipe as the sysop's line. `hostCopies` are
// closed once it has started, so that the door holds the last copies.
void runToTheEnd(harness::Launch launch, std::vector<harness::Source> sources,
                 const std::vector<Fd*>& hostCopies, HostRun& run) {
  harness::Pipe sysop;
  if (launch.errors < 0) {
    harness::openPipe(sysop);
    launch.errors = sysop.writeEnd.get();
    sources.push_back({sysop.readEnd.get(), &run.sysopLine});
  }
  harness::Child door(launch);
  sysop.writeEnd.reset();
  for (Fd* copy : hostCopies) copy->reset();
  run.ending = door.collect(sources, SteadyClock::now() + 20s);
}

harness::Launch doorLaunch(std::vector<std::string> arguments, const std::string& com1) {
  harness::Launch launch;
  launch.program = VOSKELT_DOOR_PATH;
  launch.arguments = std::move(arguments);
  launch.environment = harness::programEnvironment({"PCB"}, 1, com1);
  launch.defaultSignals = true;
  return launch;
}

// The caller's socket beside the host's standard output --------------------------

enum class Output {
  SysopsTerminal,  // the host started by hand: a terminal that is not the caller's
  JournalSocket,   // the host under systemd: an AF_UNIX stream socket
  LogPipe,         // the host's output piped to a log
  RegularFile,     // the host's output to a file
  RelayTerminal,   // a pseudo-terminal that the host relays to the same caller
};

struct HandingCase {
  const char* name;
  Output output;
  const char* commType;  // DOOR32.SYS line 1
  // What standard output gets, where it is not the caller's: the local echo.
  std::string echo;
  // Magicka's node directory: door32.sys, then dorinfo1.def, then door.sys,
  // written milliseconds apart; else door32.sys alone.
  bool magickasNode = false;
  harness::Loopback callersAddress = harness::Loopback::Ipv4;
};

void PrintTo(const HandingCase& c, std::ostream* os) { *os << c.name; }

const std::string kMagickasDorinfo =
    "MAGICKA BBS\r\nSYSOP\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\n"
    "Somewhere\r\n1\r\n10\r\n60\r\n";

// Where this machine's loopback has no ::1 (IPv6 turned off in a
// container), the connection is made in a network namespace of its own,
// on a thread that alone enters it: the door is only handed the socket.
// Nothing, and `missing` saying why, where neither can be had (a kernel
// without IPv6, no namespace for the test).
std::optional<Connection> loopbackConnection(harness::Loopback address, std::string& missing) {
  try {
    return harness::connectOverLoopback(address);
  } catch (const std::system_error& failure) {
    const int cause = failure.code().value();
    if (address != harness::Loopback::Ipv6 || (cause != EADDRNOTAVAIL && cause != EAFNOSUPPORT)) {
      throw;
    }
    if (cause == EAFNOSUPPORT) {
      missing = std::string("this kernel has no IPv6: ") + failure.what();
      return std::nullopt;
    }
    missing = std::string("no ::1 on this machine's loopback (") + failure.what() + ")";
  }
  std::optional<Connection> connection;
  std::thread([&connection, &missing] {
    if (::unshare(CLONE_NEWNET) != 0) {
      missing += ", and no network namespace of its own: " + std::string(std::strerror(errno));
      return;
    }
    const Fd control(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", sizeof loopback.ifr_name - 1);
    loopback.ifr_flags = IFF_UP;
    if (control.get() < 0 || ::ioctl(control.get(), SIOCSIFFLAGS, &loopback) != 0) {
      missing += ", nor in a namespace of its own: " + std::string(std::strerror(errno));
      return;
    }
    try {
      connection = harness::connectOverLoopback(harness::Loopback::Ipv6);
    } catch (const std::system_error& failure) {
      missing += ", nor in a namespace of its own: " + std::string(failure.what());
    }
  }).join();
  return connection;
}

class SocketBesideOutputTest : public HostDirectoryTest,
                               public ::testing::WithParamInterface<HandingCase> {
 protected:
  HostRun run(const HandingCase& c, Connection& connection) {
    const std::string door32 = door32Sys([&c](Door32Sys& f) {
                                 f.lines[1] = c.commType;
                                 f.lines[2] = std::to_string(kHandle);
                               }).text();
    std::string dropFile = "door32.sys";
    if (c.magickasNode) {
      dropFile = "node1";
      std::filesystem::create_directory(dropFile);
      // The DOOR.SYS, written last, names no socket and another spelling of
      // the name: read, it would greet "JOHN" on standard output.
      const std::array<std::pair<const char*, std::string>, 3> written = {
          {{"door32.sys", door32},
           {"dorinfo1.def", kMagickasDorinfo},
           {"door.sys", DoorSys{}.text()}}};
      for (const auto& [name, bytes] : written) {
        writeFile(dropFile + "/" + name, bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    } else {
      writeFile(dropFile, door32);
    }
    harness::Launch launch =
        doorLaunch({"--drop-file", dropFile, "CHESS"}, harness::missingComPath(1));
    launch.handed = {{connection.door.get(), kHandle}};
    const Fd null = harness::openNull();
    launch.input = null.get();

    HostRun result;
    PseudoTerminal pty;
    std::array<Fd, 2> journal;
    harness::Pipe log;
    Fd file;
    std::vector<harness::Source> sources = {{connection.caller.get(), &result.callerBytes}};
    switch (c.output) {
      case Output::SysopsTerminal:
        launch.output = pty.holdSlave(PseudoTerminal::SlaveMode::AsMade);
        sources.push_back({pty.master(), &result.output});
        break;
      case Output::JournalSocket:
        journal = unixStreamPair();
        launch.output = journal[0].get();
        sources.push_back({journal[1].get(), &result.output});
        break;
      case Output::LogPipe:
        harness::openPipe(log);
        launch.output = log.writeEnd.get();
        sources.push_back({log.readEnd.get(), &result.output});
        break;
      case Output::RegularFile:
        file.reset(::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        launch.output = file.get();
        break;
      case Output::RelayTerminal:
        // Standard input, output and error on the terminal, as WWIV's STDIO
        // mode starts a door: what arrives there reaches the caller too.
        launch.input = launch.output = launch.errors =
            pty.holdSlave(PseudoTerminal::SlaveMode::AsMade);
        launch.controllingTerminal = true;
        sources.push_back({pty.master(), &result.callerBytes});
        break;
    }
    runToTheEnd(launch, sources, {&connection.door, &log.writeEnd, &journal[0], &file}, result);
    if (c.output == Output::RegularFile) result.output = readFile("console.txt");
    return result;
  }
};

TEST_P(SocketBesideOutputTest, TheCallerGetsTheGreetingOnceOnTheSocket) {
  const HandingCase& c = GetParam();
  std::string missing;
  std::optional<Connection> connection = loopbackConnection(c.callersAddress, missing);
  if (!connection) GTEST_SKIP() << missing;
  const HostRun run = this->run(c, *connection);
  EXPECT_TRUE(endedWith(run, exit_status::kNormal)) << ::testing::PrintToString(run);
  EXPECT_EQ(harness::escapeBytes(run.callerBytes),
            harness::escapeBytes(greetingBytes("John", "CHESS")));
  EXPECT_EQ(harness::escapeBytes(run.output), harness::escapeBytes(c.echo));
  EXPECT_EQ(run.sysopLine, "");
  EXPECT_FALSE(fileExists("VOSKELT.ERR")) << readFile("VOSKELT.ERR");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SocketBesideOutputTest,
    ::testing::Values(
        // Magicka's raw telnet mode runs the door by system(): the BBS's
        // own standard output, line 1 "2".
        HandingCase{"MagickaRawOnTheSysopsTerminal", Output::SysopsTerminal, "2", "", true},
        HandingCase{"MagickaRawUnderTheJournal", Output::JournalSocket, "2", "", true},
        // WWIV's "Normal" mode: the BBS's standard output, line 1 "0".
        HandingCase{"WwivNormalUnderTheJournal", Output::JournalSocket, "0", ""},
        HandingCase{"WwivNormalOnALogPipe", Output::LogPipe, "0", ""},
        HandingCase{"CallerOverIpv6BesideALogPipe", Output::LogPipe, "0", "", false,
                    harness::Loopback::Ipv6},
        // WWIV's STDIO mode: the relayed terminal and the raw socket both.
        HandingCase{"WwivStdioRelayAndRawSocket", Output::RelayTerminal, "0", ""},
        // No terminal, pipe or socket: the local echo stays, LF alone.
        HandingCase{"OutputToAFileKeepsTheEcho", Output::RegularFile, "2",
                    greetingConsole("John", "CHESS")}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal that hung up before the start ---------------------------------------

struct HungUpCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string com1;
};

void PrintTo(const HungUpCase& c, std::ostream* os) { *os << c.name; }

class HungUpTerminalTest : public HostDirectoryTest,
                           public ::testing::WithParamInterface<HungUpCase> {};

// The carrier lost, in both forms: status 3, no log line, no sysop's line.
// Nothing can reach the caller, whose end has gone.
TEST_P(HungUpTerminalTest, IsTheCarrierLost) {
  const HungUpCase& c = GetParam();
  writeFile("DOOR.SYS", DoorSys{}.text());
  PseudoTerminal pty;
  const int terminal = pty.holdSlave(PseudoTerminal::SlaveMode::AsMade);
  pty.closeMaster();
  ASSERT_NE(::isatty(terminal), 1) << "the terminal has not hung up";
  harness::Launch launch = doorLaunch(c.arguments, c.com1);
  launch.input = launch.output = terminal;
  HostRun run;
  runToTheEnd(launch, {}, {}, run);

  EXPECT_TRUE(endedWith(run, exit_status::kCarrierLost)) << ::testing::PrintToString(run);
  EXPECT_EQ(run.sysopLine, "");
  EXPECT_FALSE(fileExists("VOSKELT.ERR")) << readFile("VOSKELT.ERR");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HungUpTerminalTest,
    ::testing::Values(
        HungUpCase{"DropFile", {"--drop-file", "DOOR.SYS", "CHESS"}, harness::missingComPath(1)},
        HungUpCase{"ConfiguredOnStandardOutput", {"DOOR.CFG/CHESS"}, "-"}),
    [](const auto& info) { return std::string(info.param.name); });

// A door run as a user of its own ------------------------------------------------

struct OwnUserCase {
  const char* name;
  bool terminal;  // else a pipe
  std::vector<std::string> arguments;
  std::string com1;
};

void PrintTo(const OwnUserCase& c, std::ostream* os) { *os << c.name; }

class OwnUserTest : public HostDirectoryTest, public ::testing::WithParamInterface<OwnUserCase> {
 protected:
  void SetUp() override {
    HostDirectoryTest::SetUp();
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root, to make the host's terminal and pipe root's and run the door "
                      "as nobody";
    }
    // The door's user enters the node's directory; the files stay root's.
    ASSERT_EQ(::chown(".", 65534, 65534), 0);
  }
};

// A host that drops privileges for its doors: the door's user cannot open
// the host's terminal (0620) or pipe (0600) again, so it writes through the
// host's own description, whose status flags stay as the host made them.
TEST_P(OwnUserTest, IsGreetedThroughTheHostsDescription) {
  const OwnUserCase& c = GetParam();
  writeFile("DOOR.SYS", DoorSys{}.text());
  PseudoTerminal pty;
  harness::Pipe pipe;
  HostRun run;
  std::vector<harness::Source> sources;
  int shared = -1;
  if (c.terminal) {
    shared = pty.holdSlave(PseudoTerminal::SlaveMode::AsMade);
    sources.push_back({pty.master(), &run.callerBytes});
  } else {
    harness::openPipe(pipe);
    shared = pipe.writeEnd.get();
    sources.push_back({pipe.readEnd.get(), &run.callerBytes});
  }
  // As a host's terminal is made for its user: writable by the group tty.
  if (c.terminal) {
    ASSERT_EQ(::fchmod(shared, 0620), 0);
  }
  struct stat info {};
  ASSERT_EQ(::fstat(shared, &info), 0);
  EXPECT_EQ(info.st_uid, 0U);
  EXPECT_EQ(info.st_mode & 0777, c.terminal ? 0620U : 0600U);
  const int flags = ::fcntl(shared, F_GETFL);
  const std::optional<kernel::LineSettings> settings =
      c.terminal ? std::optional(pty.lineSettings()) : std::nullopt;

  const DoorCopy copy;
  harness::Launch launch = doorLaunch(c.arguments, c.com1);
  launch.program = copy.path();
  launch.unprivileged = true;
  const Fd null = harness::openNull();
  launch.input = null.get();
  launch.output = shared;
  runToTheEnd(launch, sources, {}, run);

  EXPECT_TRUE(endedWith(run, exit_status::kNormal)) << ::testing::PrintToString(run);
  EXPECT_EQ(harness::escapeBytes(run.callerBytes),
            harness::escapeBytes(greetingBytes("JOHN", "CHESS")));
  EXPECT_EQ(run.sysopLine, "");
  EXPECT_FALSE(fileExists("VOSKELT.ERR")) << readFile("VOSKELT.ERR");
  EXPECT_EQ(::fcntl(shared, F_GETFL), flags);
  if (settings) {
    EXPECT_TRUE(pty.lineSettings() == *settings) << "the terminal's settings did not come back";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, OwnUserTest,
    ::testing::Values(OwnUserCase{"TerminalWithDropFile",
                                  true,
                                  {"--drop-file", "DOOR.SYS", "CHESS"},
                                  harness::missingComPath(1)},
                      OwnUserCase{"PipeWithDropFile",
                                  false,
                                  {"--drop-file", "DOOR.SYS", "CHESS"},
                                  harness::missingComPath(1)},
                      OwnUserCase{"TerminalConfigured", true, {"DOOR.CFG/CHESS"}, "-"},
                      OwnUserCase{"PipeConfigured", false, {"DOOR.CFG/CHESS"}, "-"}),
    [](const auto& info) { return std::string(info.param.name); });

// The host's blocking pipe, full and never read: each write through it is
// ended by the stall alarm, so the run ends as on a stuck serial line.
TEST_F(OwnUserTest, BlockingWritesThroughTheHostsPipeAreBounded) {
  harness::Pipe full;
  harness::openPipe(full);
  const int flags = ::fcntl(full.writeEnd.get(), F_GETFL);
  ASSERT_EQ(::fcntl(full.writeEnd.get(), F_SETFL, flags | O_NONBLOCK), 0);
  ASSERT_GT(fillUp(full.writeEnd.get()), 0U);
  ASSERT_EQ(::fcntl(full.writeEnd.get(), F_SETFL, flags), 0);
  Surroundings surroundings;
  surroundings.com1 = "-";
  surroundings.output = full.writeEnd.get();
  surroundings.unprivileged = true;
  const Ended ended = runBuiltDoor(surroundings, 90s);
  EXPECT_EQ(::fcntl(full.writeEnd.get(), F_GETFL), flags);
  EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
  EXPECT_GE(ended.took, 15s) << ::testing::PrintToString(ended);
  EXPECT_LT(ended.took, 60s) << ::testing::PrintToString(ended);
  expectLogLines(readFile("VOSKELT.ERR"), 57, 10170);
}

// Notices before the line is open ------------------------------------------------

struct EarlyFailureCase {
  const char* name;
  bool socket;  // else a pipe
  std::vector<std::string> arguments;
  std::string com1;
  std::string sysopLine;
};

void PrintTo(const EarlyFailureCase& c, std::ostream* os) { *os << c.name; }

class EarlyFailureTest : public HostDirectoryTest,
                         public ::testing::WithParamInterface<EarlyFailureCase> {};

// The console is the caller's screen there, and no terminal adds the CR.
TEST_P(EarlyFailureTest, NoticesReachTheCallerInCrLf) {
  const EarlyFailureCase& c = GetParam();
  removeFile("PCBOARD.DAT");
  Connection connection;
  harness::Pipe pipe;
  HostRun run;
  harness::Launch launch = doorLaunch(c.arguments, c.com1);
  std::vector<harness::Source> sources;
  if (c.socket) {
    connection = harness::connectOverLoopback();
    launch.input = launch.output = connection.door.get();
    sources.push_back({connection.caller.get(), &run.callerBytes});
  } else {
    harness::openPipe(pipe);
    launch.output = pipe.writeEnd.get();
    sources.push_back({pipe.readEnd.get(), &run.callerBytes});
  }
  runToTheEnd(launch, sources, {&connection.door, &pipe.writeEnd}, run);

  EXPECT_TRUE(endedWith(run, exit_status::kErrorLogged)) << ::testing::PrintToString(run);
  EXPECT_EQ(harness::escapeBytes(run.callerBytes),
            harness::escapeBytes(failureNotices("File not found", 53)));
  EXPECT_EQ(run.sysopLine, c.sysopLine + "\n");
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
}

const std::string kNoHostConfig =
    "voskelt: PCBOARD.DAT: cannot open the host configuration: No such file or directory (error "
    "53 in line 10040)";
const std::string kNoDropFile =
    "voskelt: node 9/DOOR.SYS: cannot read the caller record: No such file or directory (error 53 "
    "in line 10040)";

INSTANTIATE_TEST_SUITE_P(
    Outputs, EarlyFailureTest,
    ::testing::Values(
        EarlyFailureCase{
            "InetdSocketWithoutHostConfig", true, {"DOOR.CFG/CHESS"}, "-", kNoHostConfig},
        EarlyFailureCase{"PipeWithoutHostConfig", false, {"DOOR.CFG/CHESS"}, "-", kNoHostConfig},
        EarlyFailureCase{"SocketWithoutDropFile",
                         true,
                         {"--drop-file", "node 9/DOOR.SYS", "CHESS"},
                         harness::missingComPath(1),
                         kNoDropFile},
        EarlyFailureCase{"PipeWithoutDropFile",
                         false,
                         {"--drop-file", "node 9/DOOR.SYS", "CHESS"},
                         harness::missingComPath(1),
                         kNoDropFile}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace voskelt::test
