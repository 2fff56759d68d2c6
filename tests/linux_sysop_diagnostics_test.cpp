// The Linux sysop diagnostics: which standard errors get the line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "harness/environment.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/sysop_diagnostics.h"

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

TEST(LinuxSysopDiagnosticsTest, WritesTheLineToAnotherStream) {
  PseudoTerminal line;
  const ScopedVariable com1("VOSKELT_COM1", line.slavePath());
  Stream error;
  Stream output;
  LinuxSysopDiagnostics diagnostics(error.writeEnd(), output.writeEnd());
  diagnostics.setCallerPort("COM1");
  diagnostics.report(kLine);
  EXPECT_EQ(error.taken(), std::string(kLine) + "\n");
  EXPECT_EQ(output.taken(), "");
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
    LinuxSysopDiagnostics diagnostics(slave, output.writeEnd());
    diagnostics.setCallerPort(port);
    diagnostics.report(kLine);
    EXPECT_EQ(line.readArrived(std::chrono::milliseconds(50)), "") << port;
  }
}

// The caller's line on standard output (VOSKELT_COM<n>=-), and standard
// error the same pipe or socket.
TEST(LinuxSysopDiagnosticsTest, LeavesTheLineOutWhenStandardErrorIsTheLineOnStandardOutput) {
  const ScopedVariable com1("VOSKELT_COM1", "-");
  Stream output;
  const harness::Fd sameAsOutput(::fcntl(output.writeEnd(), F_DUPFD_CLOEXEC, 3));
  LinuxSysopDiagnostics sameStream(sameAsOutput.get(), output.writeEnd());
  sameStream.setCallerPort("COM1");
  sameStream.report(kLine);
  EXPECT_EQ(output.taken(), "");

  Stream error;
  LinuxSysopDiagnostics otherStream(error.writeEnd(), output.writeEnd());
  otherStream.setCallerPort("COM1");
  otherStream.report(kLine);
  EXPECT_EQ(error.taken(), std::string(kLine) + "\n");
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
    LinuxSysopDiagnostics diagnostics(slave, output.writeEnd());
    if (c.port != nullptr) diagnostics.setCallerPort(c.port);
    diagnostics.report(kLine);
    EXPECT_EQ(line.readArrived(std::chrono::milliseconds(50)),
              c.shown ? std::string(kLine) + "\r\n" : "")
        << (c.port == nullptr ? "not told" : c.port);
  }
}

// A standard error that takes nothing is given up, not waited on.
TEST(LinuxSysopDiagnosticsTest, AFullStandardErrorDoesNotHoldTheDoor) {
  Stream error;
  Stream output;
  ASSERT_EQ(::fcntl(error.writeEnd(), F_SETFL, O_NONBLOCK), 0);
  std::string block(65536, '.');
  while (::write(error.writeEnd(), block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(::fcntl(error.writeEnd(), F_SETFL, 0), 0);
  LinuxSysopDiagnostics diagnostics(error.writeEnd(), output.writeEnd());
  const auto start = std::chrono::steady_clock::now();
  diagnostics.report(kLine);
  diagnostics.report(kLine);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace voskelt::test
