#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "harness/environment.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/serial_channel.h"
#include "support/fake_tty_driver.h"

namespace voskelt::test {
namespace {

using harness::PseudoTerminal;
using harness::ScopedVariable;

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The close waits for the line to send what is queued, for as long as the
// queue goes down, and up to about two seconds once it does not.
TEST(LinuxSerialChannelOnUartTest, CloseDrainsTheLineUntilItsDeadline) {
  struct Row {
    const char* name;
    const char* rate;
    int queued;
    int sentPerQuery;
    int sentPerSecond;
    int busyTransmitterQueries;
    int lineStatusError;
    bool hungUp;
    ErrorNumber result;
    milliseconds atLeast;
    milliseconds atMost;
  };
  const std::vector<Row> rows = {
      {"all sent", "115200", 0, 0, 0, 0, 0, false, error::kNone, milliseconds(0),
       milliseconds(500)},
      {"queue going out", "115200", 300, 100, 0, 0, 0, false, error::kNone, milliseconds(20),
       milliseconds(1000)},
      // A byte every poll: more than two seconds, far slower than the rate.
      {"queue going out slowly", "115200", 250, 1, 0, 0, 0, false, error::kNone, milliseconds(2400),
       milliseconds(10000)},
      {"last byte in the transmitter", "115200", 0, 0, 0, 3, 0, false, error::kNone,
       milliseconds(20), milliseconds(1000)},
      {"no line status", "115200", 0, 0, 0, INT_MAX, ENOTTY, false, error::kNone, milliseconds(0),
       milliseconds(500)},
      {"hung up", "115200", 500, 0, 0, INT_MAX, 0, true, error::kNone, milliseconds(0),
       milliseconds(500)},
      {"queue wedged", "115200", 100, 0, 0, 0, 0, false, error::kDeviceIo, milliseconds(2000),
       milliseconds(4000)},
      // Longer than the stall limit alone, within the queue's time at the rate.
      {"slow line draining steadily", "1200", 600, 0, 200, 0, 0, false, error::kNone,
       milliseconds(2500), milliseconds(6000)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PseudoTerminal pty;
    const ScopedVariable com1("VOSKELT_COM1", pty.slavePath());
    FakeTtyDriver driver;
    FakeTtyDriver::Line& line = driver.line(pty.slavePath());
    LinuxSerialChannel channel(driver);
    ASSERT_EQ(channel.open(std::string("COM1:") + row.rate + ",N,8,1,CS,DS", 255), error::kNone);
    ASSERT_EQ(channel.write("bye"), error::kNone);
    line.queued = row.queued;
    line.sentPerQuery = row.sentPerQuery;
    line.sentPerSecond = row.sentPerSecond;
    line.busyTransmitterQueries = row.busyTransmitterQueries;
    line.lineStatusError = row.lineStatusError;
    line.hungUp = row.hungUp;
    const SteadyClock::time_point start = SteadyClock::now();
    EXPECT_EQ(channel.close(), row.result);
    const auto elapsed = SteadyClock::now() - start;
    EXPECT_GE(elapsed, row.atLeast);
    EXPECT_LT(elapsed, row.atMost);
    EXPECT_EQ(line.opens, 0);
    EXPECT_EQ(channel.close(), error::kNone);
    EXPECT_EQ(pty.readArrived(), "bye");
  }
}

// COM1 on a pseudo-terminal whose modem lines and output queue a fake
// driver keeps.
class LinuxSerialChannelQueueTest : public ::testing::Test {
 protected:
  PseudoTerminal pty;
  ScopedVariable com1{"VOSKELT_COM1", pty.slavePath()};
  FakeTtyDriver driver;
  FakeTtyDriver::Line& line = driver.line(pty.slavePath());
  LinuxSerialChannel channel{driver};
};

// A queue that goes down a byte a poll, 150 times, then stops: the close
// waits while it goes down, then about two seconds more.
TEST_F(LinuxSerialChannelQueueTest, CloseGivesUpAboutTwoSecondsAfterTheQueueStopsGoingDown) {
  ASSERT_EQ(channel.open("COM1:115200,N,8,1,CS,DS", 255), error::kNone);
  line.queued = 250;
  line.sentPerQuery = 1;
  line.queueStopsAt = 100;
  const SteadyClock::time_point start = SteadyClock::now();
  EXPECT_EQ(channel.close(), error::kDeviceIo);
  const auto elapsed = SteadyClock::now() - start;
  EXPECT_GE(elapsed, milliseconds(3400));
  EXPECT_LT(elapsed, milliseconds(8000));
  EXPECT_EQ(line.queued, 100);
}

// A write that finds no room on the pseudo-terminal, while the driver's
// queue goes down a byte at each look: a line that still sends, so the
// write waits on until the queue stops going down, then about two seconds.
TEST_F(LinuxSerialChannelQueueTest, WriteWaitsWhileTheOutputQueueGoesDown) {
  ASSERT_EQ(channel.open("COM1:115200,N,8,1,CS,DS", 255), error::kNone);
  line.queued = 25;
  line.sentPerQuery = 1;
  const std::string text(262'144, 'x');  // more than the pseudo-terminal holds
  const SteadyClock::time_point start = SteadyClock::now();
  EXPECT_EQ(channel.write(text), error::kDeviceIo);
  const auto elapsed = SteadyClock::now() - start;
  // 25 looks a tenth of a second apart, then the stall limit.
  EXPECT_GE(elapsed, milliseconds(4000));
  EXPECT_LT(elapsed, milliseconds(10000));
  EXPECT_EQ(line.queued, 0);
}

}  // namespace
}  // namespace voskelt::test
