// The caller's line on the door's standard output (VOSKELT_COM1=-): the
// serial channel, the modem registers and the console on a descriptor the
// host handed over, a pipe, a socket or a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "harness/environment.h"
#include "harness/loopback.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/handed_socket_line.h"
#include "platform/linux/local_console.h"
#include "platform/linux/modem_registers.h"
#include "platform/linux/serial_channel.h"
#include "support/built_door.h"

namespace voskelt::test {
namespace {

using harness::Fd;
using harness::PseudoTerminal;
using harness::ScopedVariable;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kStatusCom1 = 0x3FE;
constexpr int kControlCom1 = 0x3FC;
constexpr std::uint8_t kCarrierThreshold = 127;

const std::string kSettings = "COM1:14400,N,8,1,CS,DS";

// What a host hands the door as its standard output: the door's end, and
// the host's end, which reads what the door writes and, once reset, is gone.
struct HostStream {
  const char* name;
  std::function<void(Fd& door, Fd& host)> make;
};

void PrintTo(const HostStream& stream, std::ostream* os) { *os << stream.name; }

void makePipe(Fd& door, Fd& host) {
  harness::Pipe pipe;
  harness::openPipe(pipe);
  door = std::move(pipe.writeEnd);
  host = std::move(pipe.readEnd);
}

void makeSocketPair(Fd& door, Fd& host) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
  door.reset(ends[0]);
  host.reset(ends[1]);
  ASSERT_EQ(::fcntl(host.get(), F_SETFL, O_NONBLOCK), 0);
}

// A loopback TCP connection, as an inetd-style host hands it over.
void makeTcpConnection(Fd& door, Fd& host) {
  const Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_GE(listener.get(), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  host.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(::connect(host.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  door.reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_GE(door.get(), 0);
  ASSERT_EQ(::fcntl(host.get(), F_SETFL, O_NONBLOCK), 0);
}

// The host's end reset, as a caller's client that is killed: unread bytes
// and a zero linger send an RST instead of a FIN.
void resetConnection(Fd& host) {
  const linger abort{1, 0};
  ::setsockopt(host.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  host.reset();
}

std::string readAll(const Fd& host) {
  std::string arrived;
  harness::readAvailable(host.get(), arrived);
  return arrived;
}

bool isTcp(const HostStream& stream) { return std::string(stream.name) == "Tcp"; }

// Closes the channel and gives what the host's end got: read before the
// close where the drain waits for the reader (a pipe, a local socket), after
// it on TCP, which holds the writes for the push at the close.
std::string closeAndRead(LinuxSerialChannel& channel, const Fd& host, bool tcp) {
  std::string arrived = tcp ? std::string() : readAll(host);
  EXPECT_EQ(channel.close(), error::kNone);
  return arrived + readAll(host);
}

class StandardOutputStreamTest : public ::testing::TestWithParam<HostStream> {
 protected:
  void SetUp() override { GetParam().make(door, host); }

  ScopedVariable com1{"VOSKELT_COM1", "-"};
  Fd door;
  Fd host;
};

TEST_P(StandardOutputStreamTest, BytesGoOutAsTheyAreAndTheDescriptorIsGivenBackAsItWas) {
  const int hostFlags = ::fcntl(door.get(), F_GETFL);
  Fd otherDoor;
  Fd otherHost;
  GetParam().make(otherDoor, otherHost);
  {
    LinuxSerialChannel channel(kernelTtyDriver(), door.get());
    ASSERT_EQ(channel.open(kSettings, 255), error::kNone);
    EXPECT_TRUE(channel.isOpenOn(door.get()));
    EXPECT_FALSE(channel.isOpenOn(otherDoor.get()));
    EXPECT_EQ(channel.write("\fPlease wait, \x1b[1;37;40mJOHN"), error::kNone);
    EXPECT_EQ(channel.writeLine("\r\n\n"), error::kNone);
    EXPECT_EQ(closeAndRead(channel, host, isTcp(GetParam())),
              "\fPlease wait, \x1b[1;37;40mJOHN\r\n\n");
    EXPECT_FALSE(channel.isOpenOn(door.get()));
  }
  // Still open, blocking as the host left it.
  EXPECT_EQ(::fcntl(door.get(), F_GETFL), hostFlags);
  EXPECT_EQ(::write(door.get(), "host", 4), 4);
  EXPECT_EQ(readAll(host), "host");
}

TEST_P(StandardOutputStreamTest, CarrierIsPresentUntilTheHostsEndIsGone) {
  LinuxModemRegisters modem(kernelTtyDriver(), door.get());
  EXPECT_GE(modem.readPortByte(kStatusCom1), kCarrierThreshold);
  EXPECT_GE(modem.readPortByte(kStatusCom1), kCarrierThreshold);
  host.reset();
  EXPECT_LT(modem.readPortByte(kStatusCom1), kCarrierThreshold);
}

// A stream that the host has stopped reading, full to the brim: a write
// fails about two seconds later, as on a stuck serial line.
TEST_P(StandardOutputStreamTest, WriteToAStreamThatTakesNothingIsBounded) {
  const int flags = ::fcntl(door.get(), F_GETFL);
  ASSERT_EQ(::fcntl(door.get(), F_SETFL, flags | O_NONBLOCK), 0);
  fillUp(door.get());
  ASSERT_EQ(::fcntl(door.get(), F_SETFL, flags), 0);
  LinuxSerialChannel channel(kernelTtyDriver(), door.get());
  ASSERT_EQ(channel.open(kSettings, 255), error::kNone);
  const SteadyClock::time_point start = SteadyClock::now();
  EXPECT_EQ(channel.write("Please wait, "), error::kDeviceIo);
  const auto took = SteadyClock::now() - start;
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 6s);
  // The host reads again, so that a socket's drain has nothing to wait for.
  EXPECT_GT(readAll(host).size(), 0U);
  EXPECT_EQ(channel.close(), error::kNone);
  EXPECT_EQ(::fcntl(door.get(), F_GETFL), flags);
}

// The far end gone once the line is open: the next write is taken without
// a failure (the door's carrier test then ends the run), the carrier is
// lost, and the close does not wait for a queue that no one reads.
TEST_P(StandardOutputStreamTest, WriteToAFarEndThatHasGoneIsACarrierLost) {
  // As the door's process guard has it.
  const auto pipeSignal = std::signal(SIGPIPE, SIG_IGN);
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    if (reset) GetParam().make(door, host);
    LinuxSerialChannel channel(kernelTtyDriver(), door.get());
    LinuxModemRegisters modem(kernelTtyDriver(), door.get());
    ASSERT_EQ(channel.open(kSettings, 255), error::kNone);
    ASSERT_EQ(channel.write("P"), error::kNone);
    // Bytes left unread make a TCP close a reset. TCP holds the byte for
    // the push at the close, so none has arrived to be left unread.
    if (!reset) {
      EXPECT_EQ(readAll(host), isTcp(GetParam()) ? "" : "P");
    }
    if (reset && std::string(GetParam().name) == "Tcp") {
      resetConnection(host);
    } else {
      host.reset();
    }
    EXPECT_LT(modem.readPortByte(kStatusCom1), kCarrierThreshold);
    const SteadyClock::time_point start = SteadyClock::now();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(channel.write(std::string(70000, 'x')), error::kNone);
    EXPECT_EQ(channel.close(), error::kNone);
    EXPECT_LT(SteadyClock::now() - start, 1s);
    EXPECT_LT(modem.readPortByte(kStatusCom1), kCarrierThreshold);
  }
  std::signal(SIGPIPE, pipeSignal);
}

// A telnet client would take a lone 0xFF for the start of a command and
// eat the letter after it; a pipe passes every byte.
TEST_P(StandardOutputStreamTest, ByteFFGoesOutAsABlankOnASocketOnly) {
  LinuxSerialChannel channel(kernelTtyDriver(), door.get());
  ASSERT_EQ(channel.open(kSettings, 255), error::kNone);
  ASSERT_EQ(channel.write("J\xffRG\x8eN\xff"), error::kNone);
  const bool socket = std::string(GetParam().name) != "Pipe";
  EXPECT_EQ(closeAndRead(channel, host, isTcp(GetParam())),
            socket ? "J RG\x8eN " : "J\xffRG\x8eN\xff");
}

INSTANTIATE_TEST_SUITE_P(Hosts, StandardOutputStreamTest,
                         ::testing::Values(HostStream{"Pipe", makePipe},
                                           HostStream{"Socket", makeSocketPair},
                                           HostStream{"Tcp", makeTcpConnection}),
                         [](const ::testing::TestParamInfo<HostStream>& info) {
                           return std::string(info.param.name);
                         });

// Raw while the door writes, the host's own settings again once the line is
// drained and given back.
TEST(StandardOutputLineTest, TerminalIsSetUpAsASerialLineAndGivenBackAsItWas) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  PseudoTerminal pty;
  pty.setHangUpOnClose();
  const int terminal = pty.holdSlave(PseudoTerminal::SlaveMode::AsMade);
  const int hostFlags = ::fcntl(terminal, F_GETFL);
  const kernel::LineSettings before = pty.lineSettings();
  ASSERT_NE(before.localFlags & ICANON, 0U);
  {
    LinuxSerialChannel channel(kernelTtyDriver(), terminal);
    ASSERT_EQ(channel.open(kSettings, 255), error::kNone);
    const kernel::LineSettings settings = pty.lineSettings();
    EXPECT_EQ(settings.outputRate, 14400U);
    EXPECT_EQ(settings.controlFlags & (CSIZE | PARENB | CSTOPB), static_cast<std::uint32_t>(CS8));
    EXPECT_EQ(settings.controlFlags & (HUPCL | CRTSCTS), 0U);
    EXPECT_NE(settings.controlFlags & CLOCAL, 0U);
    EXPECT_EQ(settings.inputFlags & (IXON | IXOFF | ICRNL), 0U);
    EXPECT_EQ(settings.outputFlags & OPOST, 0U);
    EXPECT_EQ(settings.localFlags & (ICANON | ECHO | ISIG), 0U);
    EXPECT_EQ(channel.writeLine("line\r\n"), error::kNone);
    EXPECT_EQ(::fcntl(terminal, F_GETFL), hostFlags) << "written through the host's description";
    EXPECT_EQ(channel.close(), error::kNone);
  }
  EXPECT_EQ(pty.lineSettings(), before);
  // Raw: the line end arrives as written, not as ONLCR would make it.
  EXPECT_EQ(pty.readArrived(), "line\r\n");
  EXPECT_EQ(::fcntl(terminal, F_GETFL), hostFlags);
}

// The caller hung up before the door could set the terminal up: the line
// opens, takes every write without a failure, and the carrier is lost.
TEST(StandardOutputLineTest, TerminalThatHungUpBeforeTheSetUpIsACarrierLost) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  PseudoTerminal pty;
  const int terminal = pty.holdSlave(PseudoTerminal::SlaveMode::AsMade);
  pty.closeMaster();
  LinuxSerialChannel channel(kernelTtyDriver(), terminal);
  LinuxModemRegisters modem(kernelTtyDriver(), terminal);
  ASSERT_EQ(channel.open(kSettings, 255), error::kNone) << channel.failureReason();
  EXPECT_LT(modem.readPortByte(kStatusCom1), kCarrierThreshold);
  EXPECT_EQ(channel.write("Please wait, "), error::kNone);
  EXPECT_EQ(channel.close(), error::kNone);
}

// The caller hangs up while the line is open: the write that meets the
// hang-up (EIO) is taken without a failure, the carrier is lost, and the
// close neither waits nor fails.
TEST(StandardOutputLineTest, TerminalThatHangsUpWhileOpenIsACarrierLost) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  PseudoTerminal pty;
  const int terminal = pty.holdSlave(PseudoTerminal::SlaveMode::AsMade);
  LinuxSerialChannel channel(kernelTtyDriver(), terminal);
  LinuxModemRegisters modem(kernelTtyDriver(), terminal);
  ASSERT_EQ(channel.open(kSettings, 255), error::kNone);
  ASSERT_EQ(channel.write("P"), error::kNone);
  pty.closeMaster();
  const SteadyClock::time_point start = SteadyClock::now();
  EXPECT_EQ(channel.write("lease wait, "), error::kNone) << channel.failureReason();
  EXPECT_LT(modem.readPortByte(kStatusCom1), kCarrierThreshold);
  EXPECT_EQ(channel.close(), error::kNone);
  EXPECT_LT(SteadyClock::now() - start, 1s);
}

TEST(StandardOutputLineTest, RegistersChangeNothingOnTheTerminalAndSeeItsHangUp) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  PseudoTerminal pty;
  pty.setHangUpOnClose();
  const int terminal = pty.holdSlave(PseudoTerminal::SlaveMode::AsMade);
  {
    LinuxModemRegisters modem(kernelTtyDriver(), terminal);
    const std::uint8_t control = modem.readPortByte(kControlCom1);
    modem.writePortByte(kControlCom1, control | 0x01);
    EXPECT_EQ(modem.readPortByte(kControlCom1), control | 0x01);
    modem.writePortByte(kControlCom1, 0);
    EXPECT_EQ(modem.readPortByte(kControlCom1), 0);
    // HUPCL stays: only the serial channel's set-up touches the settings.
    EXPECT_NE(pty.lineSettings().controlFlags & HUPCL, 0U);
    EXPECT_GE(modem.readPortByte(kStatusCom1), kCarrierThreshold);
    pty.closeMaster();
    EXPECT_LT(modem.readPortByte(kStatusCom1), kCarrierThreshold);
  }
  EXPECT_GE(::fcntl(terminal, F_GETFD), 0) << "the registers closed the host's descriptor";
}

// Only a terminal, a pipe or a socket can carry the caller.
TEST(StandardOutputLineTest, StandardOutputThatIsNoLineIsUnavailable) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  for (const char* path : {"/dev/null", "/proc/self/status"}) {
    SCOPED_TRACE(path);
    const Fd other(::open(path, O_RDONLY | O_CLOEXEC));
    ASSERT_GE(other.get(), 0);
    const int flags = ::fcntl(other.get(), F_GETFL);
    LinuxSerialChannel channel(kernelTtyDriver(), other.get());
    EXPECT_EQ(channel.open(kSettings, 255), error::kDeviceUnavailable);
    EXPECT_EQ(channel.write("x"), error::kDeviceIo);
    EXPECT_EQ(channel.close(), error::kNone);
    EXPECT_EQ(::fcntl(other.get(), F_GETFL), flags);
  }
}

// The console on the caller's pipe: while the line is open there it shows
// nothing, so the greeting reaches the caller once.
TEST(StandardOutputLineTest, ConsoleOnTheLinesPipeGivesWayWhileTheLineIsOpen) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  Fd door;
  Fd host;
  makePipe(door, host);
  const Fd sameOutput(::fcntl(door.get(), F_DUPFD_CLOEXEC, 3));
  {
    LinuxSerialChannel channel(kernelTtyDriver(), door.get());
    LinuxLocalConsole console(sameOutput.get(), {true, false});
    console.giveWayTo(channel);
    console.printLine("before");
    ASSERT_EQ(channel.open(kSettings, 255), error::kNone);
    console.setColor(14, 0);
    console.printLine("echo");
    ASSERT_EQ(channel.write("greeting"), error::kNone);
    ASSERT_EQ(channel.close(), error::kNone);
    console.printLine("after");
  }
  EXPECT_EQ(readAll(host), "before\ngreetingafter\n");
}

// The release closes exactly what the door opened: a socket the host
// handed over stays open for it, one the door owns is closed. A share for
// the modem registers is the host's descriptor itself, or the door's copy.
TEST(HandedSocketLineTest, ReleaseClosesOnlyWhatTheDoorOwns) {
  for (const Owner owner : {Owner::Host, Owner::Door}) {
    SCOPED_TRACE(owner == Owner::Host ? "the host's" : "the door's");
    std::array<int, 2> ends{};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
    const harness::Fd peer(ends[1]);
    HandedSocketLine line(ends[0], owner);
    std::unique_ptr<LineKind> share = line.share();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->descriptor() == ends[0], owner == Owner::Host);
    line.release();
    EXPECT_EQ(::fcntl(ends[0], F_GETFD) >= 0, owner == Owner::Host);
    // The share still sees the peer after the first user's release.
    int lines = 0;
    EXPECT_EQ(share->modemLines(lines), ENOTTY);
    const int shared = share->descriptor();
    share->release();
    EXPECT_EQ(::fcntl(shared, F_GETFD) >= 0, owner == Owner::Host);
    if (owner == Owner::Host) ::close(ends[0]);
  }
}

// The bytes of fd's send queue that `request` counts: SIOCOUTQ those not
// yet acknowledged, SIOCOUTQNSD those not yet sent.
int sendQueue(int fd, unsigned long request) {
  int bytes = -1;
  EXPECT_EQ(::ioctl(fd, request, &bytes), 0);
  return bytes;
}

// Each write is in the kernel's queue as soon as it returns, so that the
// door's carrier test before it still comes before the bytes are handed
// over; none leaves before the push, and the push sends them all in one
// segment, whatever the host set, and leaves both options as the host set
// them.
TEST(HandedSocketLineTest, TcpWritesWaitInTheKernelAndLeaveTogetherAtThePush) {
  for (const harness::TcpSending host : {harness::TcpSending{0, 0}, harness::TcpSending{1, 0},
                                         harness::TcpSending{0, 1}, harness::TcpSending{1, 1}}) {
    SCOPED_TRACE("host's TCP_NODELAY " + std::to_string(host.noDelay) + ", TCP_CORK " +
                 std::to_string(host.cork));
    const harness::Connection connection = harness::connectOverLoopback();
    const int fd = connection.door.get();
    harness::setTcpSending(fd, host);
    const unsigned segmentsBefore = harness::dataSegmentsOut(fd);
    HandedSocketLine line(fd, Owner::Host);
    ASSERT_EQ(line.setUp(38400).number, error::kNone);
    std::string sent;
    for (const std::string piece : {"\f", "\x1b[1;32;40mPlease wait, ", "\x1b[1;37;40mJOHN",
                                    "\x1b[1;32;40mis loaded\r\n", "seconds) . . . .\r\n"}) {
      ASSERT_EQ(line.write(piece).number, error::kNone);
      sent += piece;
      EXPECT_EQ(sendQueue(fd, SIOCOUTQ), static_cast<int>(sent.size()));
      EXPECT_EQ(sendQueue(fd, SIOCOUTQNSD), static_cast<int>(sent.size()));
    }
    EXPECT_EQ(harness::dataSegmentsOut(fd), segmentsBefore);
    EXPECT_EQ(harness::tcpSending(fd), host);

    line.push();
    EXPECT_EQ(sendQueue(fd, SIOCOUTQNSD), 0);
    EXPECT_EQ(harness::dataSegmentsOut(fd) - segmentsBefore, 1U);
    EXPECT_EQ(harness::tcpSending(fd), host);
    std::string arrived;
    for (int i = 0; i < 100 && arrived.size() < sent.size(); ++i) {
      pollfd entry{connection.caller.get(), POLLIN, 0};
      static_cast<void>(::poll(&entry, 1, 50));
      harness::readAvailable(connection.caller.get(), arrived);
    }
    EXPECT_EQ(arrived, sent);
  }
}

// The channel's close pushes before it drains: the kernel alone would send
// the held bytes only when its probe timer fires, about 200 ms later, and
// the drain would wait for that.
TEST(HandedSocketLineTest, CloseSendsTheHeldWritesAtOnce) {
  const ScopedVariable com1{"VOSKELT_COM1", "-"};
  for (const int hostCork : {0, 1}) {
    SCOPED_TRACE("host's TCP_CORK " + std::to_string(hostCork));
    const harness::Connection connection = harness::connectOverLoopback();
    const int fd = connection.door.get();
    harness::setTcpSending(fd, {0, hostCork});
    LinuxSerialChannel channel(kernelTtyDriver(), fd);
    ASSERT_EQ(channel.open(kSettings, 255), error::kNone);
    ASSERT_EQ(channel.write("\fPlease wait, "), error::kNone);
    ASSERT_EQ(channel.writeLine("JOHN\r\n"), error::kNone);
    const SteadyClock::time_point start = SteadyClock::now();
    EXPECT_EQ(channel.close(), error::kNone);
    EXPECT_LT(SteadyClock::now() - start, 150ms);
    EXPECT_EQ(readAll(connection.caller), "\fPlease wait, JOHN\r\n");
    EXPECT_EQ((harness::tcpSending(fd)), (harness::TcpSending{0, hostCork}));
  }
}

// A local stream socket has no segments to gather: each write goes to the
// reader as it comes, and the push changes nothing.
TEST(HandedSocketLineTest, LocalSocketPassesEachWriteOnAtOnce) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends.data()), 0);
  const Fd door(ends[0]);
  const Fd host(ends[1]);
  HandedSocketLine line(door.get(), Owner::Host);
  ASSERT_EQ(line.setUp(38400).number, error::kNone);
  ASSERT_EQ(line.write("\fPlease wait, ").number, error::kNone);
  EXPECT_EQ(readAll(host), "\fPlease wait, ");
  line.push();
  EXPECT_EQ(readAll(host), "");
}

}  // namespace
}  // namespace voskelt::test
