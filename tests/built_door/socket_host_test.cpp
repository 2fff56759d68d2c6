// The built door on a loopback TCP connection, as today's hosts hand it
// over: inetd style (the socket as its standard I/O, VOSKELT_COM1=-), and
// by a DOOR32.SYS that names the socket while standard I/O is /dev/null.
// Also the host's descriptors after a door killed in the middle of a write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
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
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The number the DOOR32.SYS names: not one of the standard three.
constexpr int kHandle = 5;

// A close with bytes unread, or with a zero linger, is a reset.
void reset(Fd& caller) {
  const linger abort{1, 0};
  EXPECT_EQ(::setsockopt(caller.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  caller.reset();
}

// Both directions full, so that the door's first send finds no room.
std::size_t fillBothWays(const Connection& connection) {
  const std::string block(4096, '.');
  std::size_t sent = 0;
  ssize_t n = 0;
  while ((n = ::send(connection.door.get(), block.data(), block.size(),
                     MSG_DONTWAIT | MSG_NOSIGNAL)) > 0) {
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

enum class Handing {
  Inetd,         // the socket as standard input, output and error, COM1 set to -
  Door32Telnet,  // DOOR32.SYS line 1 "2", line 2 the handle; standard I/O /dev/null
  Door32Local,   // line 1 "0" (local), the same handle: the handle counts
};

void PrintTo(Handing handing, std::ostream* os) {
  *os << (handing == Handing::Inetd          ? "Inetd"
          : handing == Handing::Door32Telnet ? "Door32Telnet"
                                             : "Door32Local");
}

enum class Caller {
  Reads,
  GoneBeforeStart,  // closed (a FIN) before the door starts
  // Sent its client's telnet negotiation, then shut its side down (a FIN
  // behind bytes the door never reads) before the door starts; still reads.
  SentThenShutDown,
  ResetAfterOneByte,  // reads a byte, then resets
  ResetMidGreeting,   // never gets room for the greeting, then resets
  TakesNothing,       // never reads, never goes
};

struct SocketRun {
  harness::Ending ending;
  std::string callerBytes;
  std::string errors;
  SteadyClock::duration took{};
  // Where the host set its socket's options (SocketHostTest::hostSending):
  // the segments with data the socket sent in the run, and the options
  // after it.
  unsigned dataSegments = 0;
  harness::TcpSending sendingAfter;
};

void PrintTo(const SocketRun& run, std::ostream* os) {
  *os << "status " << run.ending.status() << (run.ending.timedOut ? " (timed out)" : "")
      << " after " << std::chrono::duration<double>(run.took).count() << " s, caller ["
      << harness::escapeBytes(run.callerBytes) << "], errors [" << run.errors << "]";
}

bool endedWith(const SocketRun& run, int status) {
  return run.ending.exited && !run.ending.timedOut && run.ending.exitStatus == status;
}

class SocketHostTest : public HostDirectoryTest {
 protected:
  void SetUp() override {
    HostDirectoryTest::SetUp();
    writeFile("DOOR32.SYS", door32.text());
  }

  void writeDropFile(Handing handing) {
    door32.lines[1] = handing == Handing::Door32Local ? "0" : "2";
    door32.lines[2] = std::to_string(kHandle);
    writeFile("DOOR32.SYS", door32.text());
  }

  SocketRun run(Handing handing, Caller caller) {
    Connection connection = harness::connectOverLoopback();
    harness::Launch launch;
    launch.program = VOSKELT_DOOR_PATH;
    const Fd null = harness::openNull();
    harness::Pipe errors;
    harness::openPipe(errors);
    if (handing == Handing::Inetd) {
      launch.arguments = {"DOOR.CFG/CHESS"};
      launch.environment = harness::programEnvironment({"PCB"}, 1, "-");
      launch.input = launch.output = launch.errors = connection.door.get();
    } else {
      writeDropFile(handing);
      launch.arguments = {"--drop-file", "DOOR32.SYS", "CHESS"};
      launch.environment = harness::programEnvironment({}, 1, "/nonexistent/voskelt-com1");
      launch.input = launch.output = null.get();
      launch.errors = errors.writeEnd.get();
      launch.handed = {{connection.door.get(), kHandle}};
    }
    if (caller == Caller::GoneBeforeStart) connection.caller.reset();
    if (caller == Caller::SentThenShutDown) {
      const std::string negotiation = "\xff\xfb\x18\xff\xfb\x1f\xff\xfd\x01\xff\xfd\x03";
      EXPECT_EQ(
          ::send(connection.caller.get(), negotiation.data(), negotiation.size(), MSG_NOSIGNAL),
          static_cast<ssize_t>(negotiation.size()));
      EXPECT_EQ(::shutdown(connection.caller.get(), SHUT_WR), 0);
    }
    if (caller == Caller::ResetMidGreeting || caller == Caller::TakesNothing) {
      EXPECT_GT(fillBothWays(connection), 0U);
    }
    unsigned segmentsBefore = 0;
    if (hostSending) {
      harness::setTcpSending(connection.door.get(), *hostSending);
      harness::delayAcks(connection.caller.get());
      segmentsBefore = harness::dataSegmentsOut(connection.door.get());
    }

    SocketRun result;
    const SteadyClock::time_point started = SteadyClock::now();
    harness::Child door(launch);
    // Kept to be asked after the run where the host's options are watched.
    Fd hostEnd = std::move(connection.door);
    if (!hostSending) hostEnd.reset();
    errors.writeEnd.reset();
    if (caller == Caller::ResetAfterOneByte) {
      pollfd entry{connection.caller.get(), POLLIN, 0};
      EXPECT_EQ(::poll(&entry, 1, 5000), 1);
      char byte = 0;
      EXPECT_EQ(::recv(connection.caller.get(), &byte, 1, 0), 1);
      result.callerBytes.push_back(byte);
      reset(connection.caller);
    }
    if (caller == Caller::ResetMidGreeting) {
      std::this_thread::sleep_for(200ms);
      reset(connection.caller);
    }
    std::vector<harness::Source> sources = {{errors.readEnd.get(), &result.errors}};
    if (caller == Caller::Reads || caller == Caller::SentThenShutDown) {
      sources.push_back({connection.caller.get(), &result.callerBytes});
    }
    result.ending = door.collect(sources, started + 60s);
    result.took = SteadyClock::now() - started;
    if (hostSending) {
      result.dataSegments = harness::dataSegmentsOut(hostEnd.get()) - segmentsBefore;
      result.sendingAfter = harness::tcpSending(hostEnd.get());
    }
    return result;
  }

  Door32Sys door32;
  // TCP_NODELAY and TCP_CORK as the host sets them on the socket before it
  // starts the door; the caller then delays its ACKs, as many clients do.
  std::optional<harness::TcpSending> hostSending;
};

class HandingTest : public SocketHostTest, public ::testing::WithParamInterface<Handing> {};

std::string expectedGreeting(Handing handing) {
  return handing == Handing::Inetd ? greetingBytes("JOHN", "CHESS")
                                   : greetingBytes("John", "CHESS");
}

TEST_P(HandingTest, CallerGetsTheGreetingOnce) {
  const SocketRun run = this->run(GetParam(), Caller::Reads);
  EXPECT_TRUE(endedWith(run, exit_status::kNormal)) << ::testing::PrintToString(run);
  EXPECT_EQ(harness::escapeBytes(run.callerBytes),
            harness::escapeBytes(expectedGreeting(GetParam())));
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

// The greeting's pieces leave together, in one segment, whatever the host
// set: not one each (TCP_NODELAY), nor the form feed alone and the rest a
// delayed ACK later (Nagle's algorithm); and the host's options are as it
// set them once the door has gone.
TEST_P(HandingTest, GreetingLeavesInOneSegmentAndTheHostsOptionsStay) {
  for (const harness::TcpSending sending : {harness::TcpSending{0, 0}, harness::TcpSending{1, 0},
                                            harness::TcpSending{0, 1}, harness::TcpSending{1, 1}}) {
    SCOPED_TRACE("host's TCP_NODELAY " + std::to_string(sending.noDelay) + ", TCP_CORK " +
                 std::to_string(sending.cork));
    hostSending = sending;
    const SocketRun run = this->run(GetParam(), Caller::Reads);
    EXPECT_TRUE(endedWith(run, exit_status::kNormal)) << ::testing::PrintToString(run);
    EXPECT_EQ(harness::escapeBytes(run.callerBytes),
              harness::escapeBytes(expectedGreeting(GetParam())));
    EXPECT_EQ(run.dataSegments, 1U);
    EXPECT_EQ(run.sendingAfter, sending);
  }
}

// A caller gone before the start, or while the greeting goes out: carrier
// lost at once, never a failed write, a log line or the drain's wait. One
// whose bytes wait unread before its close gets no greeting either.
TEST_P(HandingTest, CallerGoneEndsTheRunAtOnceWithoutALogLine) {
  for (const Caller caller :
       {Caller::GoneBeforeStart, Caller::SentThenShutDown, Caller::ResetMidGreeting}) {
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(caller == Caller::GoneBeforeStart    ? "gone before the start"
                   : caller == Caller::SentThenShutDown ? "sent bytes, then shut down"
                                                        : "reset mid-greeting");
      SCOPED_TRACE(i);
      const SocketRun run = this->run(GetParam(), caller);
      EXPECT_TRUE(endedWith(run, exit_status::kCarrierLost)) << ::testing::PrintToString(run);
      EXPECT_LT(run.took, 1500ms) << ::testing::PrintToString(run);
      EXPECT_FALSE(fileExists("VOSKELT.ERR")) << readFile("VOSKELT.ERR");
      EXPECT_EQ(run.callerBytes.find("Please wait"), std::string::npos)
          << harness::escapeBytes(run.callerBytes);
    }
  }
}

// The reset can come after the door has ended (status 0) or before its last
// carrier test (3); never a failed write.
TEST_P(HandingTest, CallerWhoResetsAfterOneByteNeverMakesAFailure) {
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const SocketRun run = this->run(GetParam(), Caller::ResetAfterOneByte);
    EXPECT_TRUE(endedWith(run, exit_status::kCarrierLost) || endedWith(run, exit_status::kNormal))
        << ::testing::PrintToString(run);
    EXPECT_LT(run.took, 1500ms) << ::testing::PrintToString(run);
    EXPECT_EQ(run.callerBytes, "\f");
    EXPECT_FALSE(fileExists("VOSKELT.ERR")) << readFile("VOSKELT.ERR");
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HandingTest,
                         ::testing::Values(Handing::Inetd, Handing::Door32Telnet,
                                           Handing::Door32Local),
                         [](const ::testing::TestParamInfo<Handing>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// A caller's client that never reads: a send gives up about two seconds
// after the last byte went in, as on a stuck serial line; the kernel may find
// room for later ones, and then the drain gives up as long after. Either way
// the run ends with error 57 logged, bounded.
TEST_F(SocketHostTest, CallerWhoTakesNothingIsBounded) {
  const SocketRun run = this->run(Handing::Door32Telnet, Caller::TakesNothing);
  EXPECT_TRUE(endedWith(run, exit_status::kErrorLogged)) << ::testing::PrintToString(run);
  EXPECT_GE(run.took, 1500ms) << ::testing::PrintToString(run);
  EXPECT_LT(run.took, 40s) << ::testing::PrintToString(run);
  const std::string log = readFile("VOSKELT.ERR");
  EXPECT_NE(log.find(" 57  AT LINE  "), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// A telnet client takes 0xFF for IAC and eats the letter after it.
TEST_F(SocketHostTest, ByteFFOfTheNameGoesOutAsABlank) {
  door32.lines[6] = "J\xffRG\x8eN Smith";
  const SocketRun run = this->run(Handing::Door32Telnet, Caller::Reads);
  EXPECT_TRUE(endedWith(run, exit_status::kNormal)) << ::testing::PrintToString(run);
  EXPECT_EQ(harness::escapeBytes(run.callerBytes),
            harness::escapeBytes(greetingBytes("J RG\x8eN", "CHESS")));
}

// A handle that is no connected stream socket: refused, and the sysop's
// line names the drop file and says what the handle is.
TEST_F(SocketHostTest, HandleThatIsNoConnectedSocketIsRefused) {
  door32.lines[2] = "7";
  writeFile("DOOR32.SYS", door32.text());
  harness::Launch launch;
  launch.program = VOSKELT_DOOR_PATH;
  launch.arguments = {"--drop-file", "DOOR32.SYS", "CHESS"};
  launch.environment = harness::programEnvironment({}, 1, "/nonexistent/voskelt-com1");
  const Fd null = harness::openNull();
  harness::Pipe errors;
  harness::openPipe(errors);
  launch.input = launch.output = null.get();
  launch.errors = errors.writeEnd.get();
  harness::Child door(launch);
  errors.writeEnd.reset();
  std::string errorText;
  const harness::Ending ending =
      door.collect({{errors.readEnd.get(), &errorText}}, SteadyClock::now() + 20s);
  EXPECT_TRUE(ending.exited && ending.exitStatus == exit_status::kErrorLogged) << errorText;
  EXPECT_NE(errorText.find("DOOR32.SYS"), std::string::npos) << errorText;
  EXPECT_NE(errorText.find("descriptor 7 is closed"), std::string::npos) << errorText;
  expectLogLines(readFile("VOSKELT.ERR"), 68, 10040);
}

// The host's descriptors after a door killed in the middle of a write ---------------

enum class Kind { Terminal, Pipe, Socket };

std::string kindName(Kind kind) {
  return kind == Kind::Terminal ? "Terminal" : kind == Kind::Pipe ? "Pipe" : "Socket";
}

void PrintTo(Kind kind, std::ostream* os) { *os << kindName(kind); }

class KilledMidWriteTest : public HostDirectoryTest, public ::testing::WithParamInterface<Kind> {};

// Whatever the door was doing when SIGKILL came, the description it shared
// with the host is as the host made it: blocking, for whatever the host runs
// next. The line takes nothing, so the door is waiting to write.
TEST_P(KilledMidWriteTest, HostsDescriptionKeepsItsFlags) {
  harness::PseudoTerminal pty;
  harness::Pipe pipe;
  Connection connection;
  const Fd null = harness::openNull();
  harness::Launch launch;
  launch.program = VOSKELT_DOOR_PATH;
  launch.arguments = {"DOOR.CFG/CHESS"};
  launch.environment = harness::programEnvironment({"PCB"}, 1, "-");
  launch.input = launch.errors = null.get();
  int shared = -1;
  switch (GetParam()) {
    case Kind::Terminal:
      shared = pty.holdSlave(harness::PseudoTerminal::SlaveMode::AsMade);
      ASSERT_EQ(::tcflow(shared, TCOOFF), 0);
      launch.input = launch.errors = shared;
      launch.controllingTerminal = true;
      break;
    case Kind::Pipe: {
      harness::openPipe(pipe);
      shared = pipe.writeEnd.get();
      const Fd filler(::open(("/proc/self/fd/" + std::to_string(shared)).c_str(),
                             O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      ASSERT_GT(fillUp(filler.get()), 0U);
      break;
    }
    case Kind::Socket:
      connection = harness::connectOverLoopback();
      shared = connection.door.get();
      ASSERT_GT(fillBothWays(connection), 0U);
      break;
  }
  const int flags = ::fcntl(shared, F_GETFL);
  ASSERT_EQ(flags & O_NONBLOCK, 0);
  launch.output = shared;

  harness::Child door(launch);
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(::kill(door.pid(), SIGKILL), 0);
  const harness::Ending ending = door.wait();
  EXPECT_EQ(ending.signal, SIGKILL) << "the door ended before it was killed";
  EXPECT_EQ(::fcntl(shared, F_GETFL), flags);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledMidWriteTest,
                         ::testing::Values(Kind::Terminal, Kind::Pipe, Kind::Socket),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return kindName(info.param);
                         });

}  // namespace
}  // namespace voskelt::test
