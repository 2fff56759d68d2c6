// The line a host hands the door on its standard output: taken over when
// that is a terminal, a pipe or a socket, refused with what it is otherwise;
// once taken, COM1 leads there whatever VOSKELT_COM1 says.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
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
#include "platform/linux/handed_line.h"
#include "platform/linux/serial_channel.h"

namespace voskelt::test {
namespace {

using harness::Fd;

// One kind of standard output: what the door is handed (-1: closed), and
// what keeps it alive while the test runs.
struct HandedStandardOutput {
  const char* name;
  std::function<Fd(std::shared_ptr<void>& keep)> make;
  bool usable;
  ::testing::Matcher<std::string> reason;  // what the refusal says
};

void PrintTo(const HandedStandardOutput& output, std::ostream* os) { *os << output.name; }

Fd terminal(std::shared_ptr<void>& keep) {
  auto pty = std::make_shared<harness::PseudoTerminal>();
  keep = pty;
  return Fd(::open(pty->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
}

Fd pipeEnd(std::shared_ptr<void>& keep) {
  auto pipe = std::make_shared<harness::Pipe>();
  harness::openPipe(*pipe);
  keep = pipe;
  return std::move(pipe->writeEnd);
}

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
  const int fd = ::mkstemp(path.data());
  keep = std::shared_ptr<void>(nullptr, [path](void*) { ::unlink(path.c_str()); });
  return Fd(fd);
}

Fd closed(std::shared_ptr<void>& /*keep*/) { return Fd(); }

class HandedLineTest : public ::testing::TestWithParam<HandedStandardOutput> {};

TEST_P(HandedLineTest, TakesOverATerminalPipeOrSocketAndSaysWhatElseItWasHanded) {
  const HandedStandardOutput& output = GetParam();
  std::shared_ptr<void> keep;
  const Fd standardOutput = output.make(keep);
  if (output.name != std::string("closed")) {
    ASSERT_GE(standardOutput.get(), 0);
  }

  PortMapping ports;
  LinuxHandedLine line(ports, standardOutput.get());
  const ErrorNumber taken = line.takeOver(std::nullopt);

  EXPECT_EQ(taken, output.usable ? error::kNone : error::kDeviceUnavailable);
  EXPECT_THAT(line.failureReason(), output.reason);
  EXPECT_EQ(ports.comDevicePath(1),
            output.usable ? std::string(kStandardOutputDevice) : comDevicePath(1));
  EXPECT_EQ(ports.comDevicePath(2), comDevicePath(2));
}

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
  EXPECT_EQ(::read(pipe.readEnd.get(), arrived.data(), arrived.size()), 5);
  EXPECT_EQ(std::string(arrived.data(), 5), "hello");
}

}  // namespace
}  // namespace voskelt::test
