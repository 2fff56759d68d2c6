// The line a host hands the door on its standard output: taken over when
// that is a terminal, a pipe or a socket, refused with what it is otherwise;
// once taken, COM1 leads there whatever VOSKELT_COM1 says.

#include "platform/linux/handed_line.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "harness/environment.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/serial_channel.h"

namespace voskelt::test {
namespace {

using harness::Fd;

// One kind of standard output: what the door is handed (-1: closed), and
// what keeps it alive while the test runs.
struct HandedStandardOutput {
  // Both parameterized tests compare this text with "closed" to spot the case with no descriptor,
  // and it also ends the generated test name, so it may hold only letters, digits and underscores
  // (hence "dev_null").
  const char* name;
  // The returned descriptor belongs to the test. Whatever else must outlive the call goes into
  // `keep`: a peer's end, a pseudo-terminal or a clean-up action. Makers with nothing to hold
  // leave it empty.
  std::function<Fd(std::shared_ptr<void>& keep)> make;
  // Selects the expected result code and whether COM1 is expected to move to the handed line.
  bool usable;
  ::testing::Matcher<std::string> reason;  // what the refusal says
};

// googletest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the object's raw bytes.
void PrintTo(const HandedStandardOutput& output, std::ostream* os) { *os << output.name; }

// O_NOCTTY stops the open from making this the test process's controlling terminal.
Fd terminal(std::shared_ptr<void>& keep) {
  auto pty = std::make_shared<harness::PseudoTerminal>();
  keep = pty;
  return Fd(::open(pty->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
}

// Only the write end is moved out; the read end stays in the shared Pipe, so the pipe has a reader
// until the test lets go of `keep`.
Fd pipeEnd(std::shared_ptr<void>& keep) {
  auto pipe = std::make_shared<harness::Pipe>();
  harness::openPipe(*pipe);
  keep = pipe;
  return std::move(pipe->writeEnd);
}

// The second end lives in `keep`, so the returned one stays connected. If no pair can be made, the
// empty Fd stops the test at its descriptor check.
Fd socketEnd(std::shared_ptr<void>& keep) {
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) return Fd();
  keep = std::make_shared<Fd>(ends[1]);
  return Fd(ends[0]);
}

Fd devNull(std::shared_ptr<void>& /*keep*/) {
  return Fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
}

Fd regularFile(std::shared_ptr<void>& keep) {
  std::string path = "/tmp/voskelt-handed-line-XXXXXX";
  // mkstemp replaces the X's in place, so the deleter below must copy `path` after this call to
  // unlink the right file.
  const int fd = ::mkstemp(path.data());
  // A shared_ptr runs its deleter even for a null pointer, so this one serves purely as a
  // clean-up: the file is unlinked when the test drops `keep`.
  keep = std::shared_ptr<void>(nullptr, [path](void*) { ::unlink(path.c_str()); });
  return Fd(fd);
}

Fd closed(std::shared_ptr<void>& /*keep*/) { return Fd(); }

class HandedLineTest : public ::testing::TestWithParam<HandedStandardOutput> {};

TEST_P(HandedLineTest, TakesOverATerminalPipeOrSocketAndSaysWhatElseItWasHanded) {
  const HandedStandardOutput& output = GetParam();
  std::shared_ptr<void> keep;
  const Fd standardOutput = output.make(keep);
  // Only the closed case may hand over a negative descriptor. Without this check, a maker that
  // failed would be tested as if standard output were closed.
  if (output.name != std::string("closed")) {
    ASSERT_GE(standardOutput.get(), 0);
  }

  PortMapping ports;
  LinuxHandedLine line(ports, standardOutput.get());
  // With nullopt no handle is on offer, so standard output alone decides the result.
  const ErrorNumber taken = line.takeOver(std::nullopt);

  EXPECT_EQ(taken, output.usable ? error::kNone : error::kDeviceUnavailable);
  EXPECT_THAT(line.failureReason(), output.reason);
  // The free comDevicePath gives the mapping that holds without a take-over, so a refusal must
  // leave COM1 exactly there.
  EXPECT_EQ(ports.comDevicePath(1),
            output.usable ? std::string(kStandardOutputDevice) : comDevicePath(1));
  // COM2 keeps its own mapping whether or not the line was taken.
  EXPECT_EQ(ports.comDevicePath(2), comDevicePath(2));
}

// A plain string must equal the whole reason, so "" means that a success leaves no reason behind.
// The regular file needs a pattern because mkstemp picks its name.
INSTANTIATE_TEST_SUITE_P(
    StandardOutputs, HandedLineTest,
    ::testing::Values(HandedStandardOutput{"terminal", terminal, true, ""},
                      HandedStandardOutput{"pipe", pipeEnd, true, ""},
                      HandedStandardOutput{"socket", socketEnd, true, ""},
                      HandedStandardOutput{"dev_null", devNull, false,
                                           "standard output is /dev/null, a character device"},
                      HandedStandardOutput{
                          "regular_file", regularFile, false,
                          ::testing::MatchesRegex("standard output is "
                                                  "/tmp/voskelt-handed-line-.*, a regular file")},
                      HandedStandardOutput{"closed", closed, false, "standard output is closed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The mapped path is one that does not exist (CTest's missing port), so
// only the take-over can make the open succeed.
TEST(HandedLine, TheChannelOpensCom1OnTheHandedLineWhateverVoskeltCom1Holds) {
  const harness::ScopedVariable mapped("VOSKELT_COM1", "/nonexistent/voskelt-com1");
  harness::Pipe pipe;
  harness::openPipe(pipe);

  PortMapping ports;
  // Same descriptor and same `ports` as the later channel, but opened ahead of the take-over: its
  // failure shows that the mapping alone leads nowhere.
  LinuxSerialChannel before(kernelTtyDriver(), pipe.writeEnd.get(), ports);
  EXPECT_NE(before.open("COM1:38400,N,8,1,CS,DS", 2048), error::kNone);

  LinuxHandedLine line(ports, pipe.writeEnd.get());
  ASSERT_EQ(line.takeOver(std::nullopt), error::kNone);
  LinuxSerialChannel channel(kernelTtyDriver(), pipe.writeEnd.get(), ports);
  ASSERT_EQ(channel.open("COM1:38400,N,8,1,CS,DS", 2048), error::kNone);
  EXPECT_EQ(channel.device(), "standard output");
  ASSERT_EQ(channel.write("hello"), error::kNone);
  ASSERT_EQ(channel.close(), error::kNone);

  std::array<char, 16> arrived{};
  // The array is larger than the five bytes expected, so anything extra sent down the line would
  // show up in the count.
  EXPECT_EQ(::read(pipe.readEnd.get(), arrived.data(), arrived.size()), 5);
  EXPECT_EQ(std::string(arrived.data(), 5), "hello");
}

// A loopback TCP connection's door end, the host's end kept; `listening`:
// the listening socket alone, which has no peer.
Fd tcpEnd(std::shared_ptr<void>& keep, bool listening) {
  auto listener = std::make_shared<Fd>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The port stays zero, so bind picks a free one; getsockname then writes it back into `address`,
  // which connect uses below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener->get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(listener->get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::listen(listener->get(), 1) != 0) {
    return Fd();
  }
  // The listener closes when this function returns, so the test gets a duplicate that keeps the
  // socket open. The 3 asks for a number clear of the standard streams.
  if (listening) return Fd(::fcntl(listener->get(), F_DUPFD_CLOEXEC, 3));
  auto host = std::make_shared<Fd>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // This can finish before accept4 runs in the same thread, because the kernel completes the
  // connection in the listen queue.
  if (::connect(host->get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return Fd();
  }
  keep = host;
  return Fd(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
}

Fd connectedTcp(std::shared_ptr<void>& keep) { return tcpEnd(keep, false); }
Fd listeningTcp(std::shared_ptr<void>& keep) { return tcpEnd(keep, true); }

Fd datagramSocket(std::shared_ptr<void>& /*keep*/) {
  return Fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

class SocketHandleTest : public ::testing::TestWithParam<HandedStandardOutput> {};

// Standard output is no line (/dev/null, as a host's socket mode leaves it):
// the DOOR32.SYS handle is the line when it is a connected stream socket.
TEST_P(SocketHandleTest, TakesOverAConnectedStreamSocketAndSaysWhatElseTheHandleIs) {
  const HandedStandardOutput& handle = GetParam();
  std::shared_ptr<void> keep;
  const Fd socket = handle.make(keep);
  // The closed case needs a non-negative number that nothing has open; 99 also appears in its
  // expected refusal, so the two must change together.
  const int number = handle.name == std::string("closed") ? 99 : socket.get();
  ASSERT_GE(number, 0);
  const Fd standardOutput(::open("/dev/null", O_WRONLY | O_CLOEXEC));

  PortMapping ports;
  LinuxHandedLine line(ports, standardOutput.get());
  const ErrorNumber taken = line.takeOver(number);

  EXPECT_EQ(taken, handle.usable ? error::kNone : error::kDeviceUnavailable);
  EXPECT_THAT(line.failureReason(), handle.reason);
  EXPECT_EQ(ports.comDevicePath(1),
            handle.usable ? std::string(kStandardOutputDevice) : comDevicePath(1));
  // The COM1 path is the same whichever descriptor carries the line, so this lookup tells them
  // apart: standard output's number leads to the handle after a take-over, and to itself after a
  // refusal.
  EXPECT_EQ(ports.handedDescriptor(standardOutput.get()),
            handle.usable ? number : standardOutput.get());
}

// When both candidates fail, the reason names standard output first and the handle second. The
// fixed part has no regex metacharacters, so the result serves as exact text for 99 and as a
// pattern elsewhere.
std::string refusal(const std::string& handle) {
  return "standard output is /dev/null, a character device; descriptor " + handle;
}

// The handle is held to a narrower rule than standard output: a pipe is refused here, though the
// earlier suite accepts one. Descriptor numbers vary from run to run, hence the digit patterns.
INSTANTIATE_TEST_SUITE_P(
    Handles, SocketHandleTest,
    ::testing::Values(
        HandedStandardOutput{"tcp", connectedTcp, true, ""},
        HandedStandardOutput{"unix_stream", socketEnd, true, ""},
        HandedStandardOutput{"closed", closed, false, refusal("99 is closed")},
        HandedStandardOutput{"pipe", pipeEnd, false,
                             ::testing::MatchesRegex(refusal("[0-9]+ is a pipe"))},
        HandedStandardOutput{
            "datagram", datagramSocket, false,
            ::testing::MatchesRegex(refusal("[0-9]+ is a socket, but not a stream socket"))},
        HandedStandardOutput{
            "listening", listeningTcp, false,
            ::testing::MatchesRegex(refusal("[0-9]+ is a stream socket with no peer"))}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller's own TCP socket named by the drop file comes first, whatever
// standard output is: the door once took standard output first, and on
// hosts that start it with their own standard output (the sysop's terminal,
// the journal's socket) the greeting went there and the caller got nothing.
// Standard output then counts as reaching the caller where it is a
// terminal, pipe or socket, which a host may relay to the same caller. Any
// other stream socket comes after standard output.
struct OrderCase {
  const char* name;
  std::function<Fd(std::shared_ptr<void>& keep)> standardOutput;
  std::function<Fd(std::shared_ptr<void>& keep)> handle;
  bool handleTaken;
  bool standardOutputReachesTheCaller;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class HandedLineOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(HandedLineOrderTest, TheCallersTcpSocketComesBeforeStandardOutput) {
  const OrderCase& c = GetParam();
  std::shared_ptr<void> keepOutput;
  std::shared_ptr<void> keepHandle;
  const Fd standardOutput = c.standardOutput(keepOutput);
  const Fd handle = c.handle(keepHandle);
  ASSERT_GE(standardOutput.get(), 0);
  ASSERT_GE(handle.get(), 0);

  PortMapping ports;
  LinuxHandedLine line(ports, standardOutput.get());
  // Before the drop file is read: standard output alone.
  EXPECT_EQ(line.takeOver(std::nullopt),
            c.standardOutputReachesTheCaller ? error::kNone : error::kDeviceUnavailable);
  ASSERT_EQ(line.takeOver(handle.get()), error::kNone);

  EXPECT_EQ(ports.handedDescriptor(standardOutput.get()),
            c.handleTaken ? handle.get() : standardOutput.get());
  EXPECT_EQ(ports.standardOutputReachesTheCaller(), c.standardOutputReachesTheCaller);
  EXPECT_EQ(ports.comDevicePath(1), std::string(kStandardOutputDevice));
}

INSTANTIATE_TEST_SUITE_P(
    Handles, HandedLineOrderTest,
    ::testing::Values(OrderCase{"TcpBesidePipe", pipeEnd, connectedTcp, true, true},
                      OrderCase{"TcpBesideTerminal", terminal, connectedTcp, true, true},
                      OrderCase{"TcpBesideUnixStream", socketEnd, connectedTcp, true, true},
                      OrderCase{"TcpBesideDevNull", devNull, connectedTcp, true, false},
                      OrderCase{"TcpBesideRegularFile", regularFile, connectedTcp, true, false},
                      OrderCase{"UnixStreamAfterPipe", pipeEnd, socketEnd, false, true},
                      OrderCase{"UnixStreamAfterTerminal", terminal, socketEnd, false, true},
                      OrderCase{"UnixStreamBesideDevNull", devNull, socketEnd, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal that hung up before the start is still the caller's line, so
// that its set-up finds the carrier lost instead of a failure.
TEST(HandedLine, TerminalThatHungUpIsTakenOver) {
  harness::PseudoTerminal pty;
  const Fd standardOutput(::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(standardOutput.get(), 0);
  pty.closeMaster();
  ASSERT_NE(::isatty(standardOutput.get()), 1);

  PortMapping ports;
  LinuxHandedLine line(ports, standardOutput.get());
  EXPECT_EQ(line.takeOver(std::nullopt), error::kNone) << line.failureReason();
  EXPECT_EQ(ports.handedDescriptor(-1), standardOutput.get());
  EXPECT_TRUE(ports.standardOutputReachesTheCaller());
}

// The line on the handle: written there, named by its number for the sysop.
TEST(HandedLine, TheChannelWritesToTheHandedSocket) {
  std::shared_ptr<void> keep;
  const Fd socket = connectedTcp(keep);
  const Fd standardOutput(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  PortMapping ports;
  LinuxHandedLine line(ports, standardOutput.get());
  ASSERT_EQ(line.takeOver(socket.get()), error::kNone);
  // The channel is given the number of /dev/null, not of the socket, so bytes can reach the host
  // only through the redirection held in `ports`.
  LinuxSerialChannel channel(kernelTtyDriver(), standardOutput.get(), ports);
  ASSERT_EQ(channel.open("COM1:38400,N,8,1,CS,DS", 2048), error::kNone);
  EXPECT_EQ(channel.device(), "descriptor " + std::to_string(socket.get()));
  ASSERT_EQ(channel.write("hello"), error::kNone);
  ASSERT_EQ(channel.close(), error::kNone);
  // This cast is valid only because connectedTcp stores the host's end as a shared Fd.
  const int host = std::static_pointer_cast<Fd>(keep)->get();
  // Non-blocking, so a read with nothing waiting returns at once instead of hanging the test.
  ASSERT_EQ(::fcntl(host, F_SETFL, O_NONBLOCK), 0);
  std::string arrived;
  harness::readAvailable(host, arrived);
  EXPECT_EQ(arrived, "hello");
}

}  // namespace
}  // namespace voskelt::test
