/*
 * Runs LinuxSerialChannel against pseudo-terminals: VOSKELT_COM1 maps the port to the slave side,
 * the channel opens that, and the test holds the master as the far end of the line. What the
 * channel wrote is read back from the master, and the line settings it applied are read while the
 * line is open or just after the close. The tests follow a channel's life: open with its parsing
 * and its errors, then write, then close or destruction. A failed open or a close leaves the
 * channel not open, so a later write gives kDeviceIo and a later close gives kNone.
 */
#include "platform/linux/serial_channel.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "harness/environment.h"
#include "harness/pseudo_terminal.h"

namespace voskelt::test {
namespace {

using harness::PseudoTerminal;
using harness::ScopedVariable;

using SteadyClock = std::chrono::steady_clock;

// The rate is text, not a number, so that malformed rates can be put in the same place: "9600"
// gives "COM1:9600,N,8,1,CS,DS".
std::string settingsAt(const std::string& rate) { return "COM1:" + rate + ",N,8,1,CS,DS"; }

// COM1 is a pseudo-terminal whose master the test holds.
class LinuxSerialChannelTest : public ::testing::Test {
 protected:
  // The order of these members matters: com1 takes its value from pty.slavePath(), and destruction
  // runs backwards, so the channel closes its line while the master is still there.
  PseudoTerminal pty;
  ScopedVariable com1{"VOSKELT_COM1", pty.slavePath()};
  LinuxSerialChannel channel;
};

// What the channel tells the sysop of a failed open: the device the port
// maps to, and the system's reason or its own.
TEST_F(LinuxSerialChannelTest, AFailedOpenNamesTheDeviceAndTheReason) {
  struct Case {
    std::string device;  // what VOSKELT_COM1 maps to
    std::string settings;
    ErrorNumber error;
    // Empty when the port name maps to no device; for the mapping "-" it is a description instead
    // of a path.
    std::string shownDevice;
    std::string reason;
  };
  const std::string missing = harness::missingComPath(1);
  const std::vector<Case> cases = {
      {missing, settingsAt("9600"), error::kDeviceUnavailable, missing,
       "No such file or directory"},
      {"/dev/null", settingsAt("9600"), error::kDeviceUnavailable, "/dev/null",
       "not a serial line"},
      {pty.slavePath(), settingsAt("ABCD"), error::kIllegalFunctionCall, pty.slavePath(),
       "the line rate is not a positive number"},
      {pty.slavePath(), "COM1 X:9600,N,8,1,CS,DS", error::kDeviceUnavailable, "",
       "the port name maps to no device"},
      {"-", settingsAt("ABCD"), error::kIllegalFunctionCall, "standard output",
       "the line rate is not a positive number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device + " " + c.settings);
    // Overrides the fixture's mapping for this row. The "COM1 X" row shows that the whole text
    // before the colon is the port name, so a valid mapping for COM1 does not help it.
    const ScopedVariable mapping("VOSKELT_COM1", c.device);
    // A fresh channel for each row, so the device and the reason can come from this open alone.
    LinuxSerialChannel line;
    EXPECT_EQ(line.open(c.settings, 255), c.error);
    EXPECT_EQ(line.device(), c.shownDevice);
    EXPECT_EQ(line.failureReason(), c.reason);
  }
}

TEST_F(LinuxSerialChannelTest, OpensRawEightNoneOneWithoutFlowControlOrHangUpOnClose) {
  // 14400, 28800 and 1440 have no Bxxx constant in termios, so they show that the open sets a rate
  // by its number.
  for (const std::uint32_t rate : {9600U, 14400U, 28800U, 38400U, 115200U, 1440U}) {
    SCOPED_TRACE(rate);
    PseudoTerminal line;
    const ScopedVariable mapping("VOSKELT_COM1", line.slavePath());
    // A new pseudo-terminal starts without HUPCL; a port may have it on.
    line.setHangUpOnClose();
    // Without HUPCL on beforehand, the later check that it is off would pass even if the open did
    // not touch it.
    ASSERT_NE(line.lineSettings().controlFlags & HUPCL, 0U);
    LinuxSerialChannel opened;
    ASSERT_EQ(opened.open(settingsAt(std::to_string(rate)), 255), error::kNone);

    const kernel::LineSettings settings = line.lineSettings();
    EXPECT_EQ(settings.outputRate, rate);
    EXPECT_EQ(settings.inputRate, rate);
    // CS8 is compared against the whole CSIZE field, since a plain non-zero test would also accept
    // CS6 or CS7.
    EXPECT_EQ(settings.controlFlags & CSIZE, static_cast<std::uint32_t>(CS8));
    EXPECT_EQ(settings.controlFlags & PARENB, 0U);
    EXPECT_EQ(settings.controlFlags & CSTOPB, 0U);
    EXPECT_NE(settings.controlFlags & CLOCAL, 0U);
    EXPECT_NE(settings.controlFlags & CREAD, 0U);
    EXPECT_EQ(settings.controlFlags & HUPCL, 0U);
    EXPECT_EQ(settings.controlFlags & CRTSCTS, 0U);
    // Flow control or output processing left on would swallow or alter bytes of the door's output,
    // and ICANON, ECHO or ISIG would do the same to the caller's input.
    EXPECT_EQ(settings.inputFlags & (IXON | IXOFF | IXANY), 0U);
    EXPECT_EQ(settings.outputFlags & OPOST, 0U);
    EXPECT_EQ(settings.localFlags & (ICANON | ECHO | ISIG), 0U);
    EXPECT_EQ(opened.close(), error::kNone);
  }
}

// The line's reads block until a byte comes, as a host or another door
// reading it after the door expects.
TEST_F(LinuxSerialChannelTest, BlockingReadOnTheLineWaitsForAByte) {
  ASSERT_EQ(channel.open(settingsAt("9600"), 255), error::kNone);
  // Opened without O_NONBLOCK, which belongs to this descriptor's own open, while the minimum
  // count and timeout for raw reads belong to the terminal. If the channel had left that minimum
  // at zero, the read below would return 0 at once.
  const int reader = ::open(pty.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::atomic<bool> returned{false};
  ssize_t got = -1;
  char byte = 0;
  std::thread reading([&] {
    got = ::read(reader, &byte, 1);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Taken before the byte is sent, because afterwards the read is expected to return and the flag
  // would tell nothing.
  const bool returnedEarly = returned;
  EXPECT_EQ(::write(pty.master(), "x", 1), 1);
  // got and byte are plain variables written by the thread, so they may be looked at only after
  // the join.
  reading.join();
  ::close(reader);
  EXPECT_FALSE(returnedEarly) << "the read returned " << got << " before a byte came";
  EXPECT_EQ(got, 1);
  EXPECT_EQ(byte, 'x');
}

// A host that reads the line with plain termios after the door must see an
// ordinary speed for a standard rate, not BOTHER.
TEST_F(LinuxSerialChannelTest, StandardRateIsItsBxxxCodeForPlainTermios) {
  for (const auto& [rate, code] : {std::pair{2400U, B2400}, std::pair{9600U, B9600},
                                   std::pair{19200U, B19200}, std::pair{38400U, B38400}}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(channel.open(settingsAt(std::to_string(rate)), 255), error::kNone);
    termios settings{};
    // On Linux, asking the master gives the settings of the slave, so no second open of the line
    // is needed.
    ASSERT_EQ(::tcgetattr(pty.master(), &settings), 0);
    EXPECT_EQ(::cfgetospeed(&settings), code);
    EXPECT_EQ(::cfgetispeed(&settings), code);
    EXPECT_EQ(channel.close(), error::kNone);
  }
}

TEST_F(LinuxSerialChannelTest, PortNameInAnyCaseAndBlanksAroundTheRate) {
  ASSERT_EQ(channel.open("com1: 9600 ,N,8,1,CS,DS", 255), error::kNone);
  EXPECT_EQ(pty.lineSettings().outputRate, 9600U);
  EXPECT_EQ(channel.close(), error::kNone);
  // The fields after the rate may be left out, and a tab counts as a blank.
  ASSERT_EQ(channel.open("Com1:\t14400", 255), error::kNone);
  EXPECT_EQ(pty.lineSettings().outputRate, 14400U);
}

// The rate must be digits alone, with blanks allowed around it but not inside: a sign, trailing
// letters, zero, a missing colon and a number past 32 bits, such as 99999999999, are all refused.
TEST_F(LinuxSerialChannelTest, RateThatIsNotAPositiveNumberIsAnIllegalFunctionCall) {
  const std::vector<std::string> settings = {
      settingsAt(" "),
      settingsAt(""),
      settingsAt("abc"),
      settingsAt("0"),
      settingsAt("-5"),
      settingsAt("+96"),
      settingsAt("96 00"),
      settingsAt("9600x"),
      settingsAt("99999999999"),
      "COM1",
      "COM1:",
  };
  for (const std::string& text : settings) {
    SCOPED_TRACE(text);
    EXPECT_EQ(channel.open(text, 255), error::kIllegalFunctionCall);
    EXPECT_EQ(channel.write("x"), error::kDeviceIo);  // still not open
  }
  EXPECT_EQ(pty.readArrived(), "");
}

TEST_F(LinuxSerialChannelTest, PortWithoutADeviceIsUnavailable) {
  // "COM1 " fails on its trailing blank: unlike the rate, the port name is not trimmed. The rate
  // is valid here, so the error can come only from the port.
  for (const std::string name : {"LPT1", "COM0", "COMX", "AUX", "", "COM1 "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(channel.open(name + ":9600,N,8,1,CS,DS", 255), error::kDeviceUnavailable);
  }
  const ScopedVariable missing("VOSKELT_COM1", "/nonexistent/voskelt-line");
  EXPECT_EQ(channel.open(settingsAt("9600"), 255), error::kDeviceUnavailable);
  EXPECT_EQ(channel.write("x"), error::kDeviceIo);
}

// A door user outside the line's group must be told so, not that the port
// is missing. Root opens any line, so the open runs as nobody.
TEST_F(LinuxSerialChannelTest, LineTheUserMayNotOpenIsPermissionDenied) {
  const bool root = ::geteuid() == 0;
  const passwd* nobody = root ? ::getpwnam("nobody") : nullptr;
  if (root && nobody == nullptr) GTEST_SKIP() << "no unprivileged user to run as";
  ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0), 0);
  // Giving up root cannot be undone, so it happens in a child process and the test runner keeps
  // its rights.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The groups go first and the user last: once the user ID is dropped, the process may no
    // longer change its groups.
    if (root && (::setgroups(0, nullptr) != 0 ||
                 ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                 ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)) {
      ::_exit(255);
    }
    // The child hands back the open's error as its exit status and leaves through _exit, so it
    // does not run the parent's test teardown.
    LinuxSerialChannel line;
    ::_exit(line.open(settingsAt("9600"), 255));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), error::kPermissionDenied);
}

TEST_F(LinuxSerialChannelTest, DeviceThatIsNotATerminalIsUnavailable) {
  // /dev/null opens without trouble, so the refusal has to come from the check that the device is
  // a terminal.
  const ScopedVariable notATerminal("VOSKELT_COM1", "/dev/null");
  EXPECT_EQ(channel.open(settingsAt("9600"), 255), error::kDeviceUnavailable);
  EXPECT_EQ(channel.write("x"), error::kDeviceIo);
  EXPECT_EQ(channel.close(), error::kNone);
}

TEST_F(LinuxSerialChannelTest, WritesArriveExactlyAndWriteLineAddsNoLineEnd) {
  ASSERT_EQ(channel.open(settingsAt("14400"), 255), error::kNone);
  EXPECT_EQ(channel.write("Please wait, "), error::kNone);
  EXPECT_EQ(channel.writeLine("is loaded\r\n"), error::kNone);
  EXPECT_EQ(channel.write("\f"), error::kNone);
  EXPECT_EQ(channel.writeLine("end"), error::kNone);
  EXPECT_EQ(pty.readArrived(), "Please wait, is loaded\r\n\fend");
}

TEST_F(LinuxSerialChannelTest, EveryByteValueGoesOutUnchanged) {
  std::string everyByte;
  // The set includes NUL, the XON and XOFF characters and the line feed, which a C string, flow
  // control or output processing would lose or change.
  for (int value = 0; value < 256; ++value) everyByte.push_back(static_cast<char>(value));
  ASSERT_EQ(channel.open(settingsAt("38400"), 255), error::kNone);
  EXPECT_EQ(channel.write(everyByte), error::kNone);
  EXPECT_EQ(pty.readArrived(), everyByte);
}

TEST_F(LinuxSerialChannelTest, EmptyWriteSendsNothing) {
  ASSERT_EQ(channel.open(settingsAt("9600"), 255), error::kNone);
  EXPECT_EQ(channel.write(""), error::kNone);
  EXPECT_EQ(channel.writeLine(""), error::kNone);
  EXPECT_EQ(pty.readArrived(), "");
}

TEST_F(LinuxSerialChannelTest, WriteLargerThanTheLineBufferIsContinuedUntilWhole) {
  std::string text;
  // Numbered lines make a lost, repeated or swapped piece show up in the comparison, which a run
  // of one character would hide.
  for (int i = 0; text.size() < 300'000; ++i) text += "line " + std::to_string(i) + "\r\n";
  ASSERT_EQ(channel.open(settingsAt("4000000"), 255), error::kNone);
  std::string arrived;
  // The master must be read while the write runs, since the text is larger than the line's buffer.
  // The time limit ends this loop if the write fails partway.
  std::thread reader([&] {
    const SteadyClock::time_point giveUp = SteadyClock::now() + std::chrono::seconds(10);
    while (arrived.size() < text.size() && SteadyClock::now() < giveUp)
      arrived += pty.readArrived();
  });
  const ErrorNumber result = channel.write(text);
  reader.join();
  EXPECT_EQ(result, error::kNone);
  // Compared inside EXPECT_TRUE so that a failure prints two sizes instead of two texts of 300,000
  // bytes.
  EXPECT_TRUE(arrived == text) << arrived.size() << " of " << text.size() << " bytes arrived";
}

// A line that takes nothing fails the write about two seconds after it took
// its last byte, whatever the text's length and the rate: 100,000 bytes at
// 2400 bps need 417 s at the line's rate.
TEST(LinuxSerialChannelStuckTest, StuckLineTimesOutAsAnInputOutputErrorAfterAboutTwoSeconds) {
  struct Row {
    const char* rate;
    std::size_t bytes;
  };
  // At ten bits a byte the first row needs about 0.7 s at its rate and the second about 417 s, yet
  // both must fail within the same 2 to 6 seconds.
  for (const Row& row : {Row{"4000000", 262'144}, Row{"2400", 100'000}}) {
    SCOPED_TRACE(row.rate);
    PseudoTerminal pty;
    const ScopedVariable com1("VOSKELT_COM1", pty.slavePath());
    LinuxSerialChannel channel;
    ASSERT_EQ(channel.open(settingsAt(row.rate), 255), error::kNone);
    const std::string text(row.bytes, 'x');  // more than the pseudo-terminal holds
    std::promise<ErrorNumber> result;
    std::future<ErrorNumber> written = result.get_future();
    const SteadyClock::time_point start = SteadyClock::now();
    // The write has its own thread so that one that does not end is reported as a failure instead
    // of hanging the test.
    std::thread writer([&] { result.set_value(channel.write(text)); });
    // A write that waits on, the caller's hang-up ends.
    const bool ended = written.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const auto elapsed = SteadyClock::now() - start;
    // Read only once the write has ended: taking bytes from the master earlier would make room and
    // let the write go on.
    const std::string arrived = ended ? pty.readArrived() : std::string();
    // Must come before the join, which would otherwise wait on a stuck write, and the join before
    // the ASSERT, because leaving the scope with a joinable thread ends the program.
    if (!ended) pty.closeMaster();
    writer.join();
    ASSERT_TRUE(ended) << "the write was still waiting after 10 s";
    EXPECT_EQ(written.get(), error::kDeviceIo);
    EXPECT_GE(elapsed, std::chrono::seconds(2));
    EXPECT_LT(elapsed, std::chrono::seconds(6));
    // The failed write is a partial one: the line took what it had room for before it stalled.
    EXPECT_GT(arrived.size(), 0U);
    EXPECT_LT(arrived.size(), text.size());
  }
}

TEST_F(LinuxSerialChannelTest, WriteAfterTheCallerHungUpIsAnInputOutputErrorAtOnce) {
  ASSERT_EQ(channel.open(settingsAt("9600"), 255), error::kNone);
  pty.closeMaster();
  const SteadyClock::time_point start = SteadyClock::now();
  EXPECT_EQ(channel.write("hello"), error::kDeviceIo);
  EXPECT_EQ(channel.writeLine("hello\r\n"), error::kDeviceIo);
  // Well under the two-second stall limit, so a hang-up is recognised as such and not waited out.
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(1));
  // A hung-up line has nothing left to drain: the close is quiet.
  EXPECT_EQ(channel.close(), error::kNone);
  EXPECT_EQ(channel.close(), error::kNone);
  EXPECT_EQ(channel.write("x"), error::kDeviceIo);
}

TEST_F(LinuxSerialChannelTest, CloseWithoutOpenAndCloseTwiceDoNothing) {
  EXPECT_EQ(channel.close(), error::kNone);
  ASSERT_EQ(channel.open(settingsAt("9600"), 255), error::kNone);
  ASSERT_EQ(channel.write("bye"), error::kNone);
  EXPECT_EQ(channel.close(), error::kNone);
  EXPECT_EQ(channel.close(), error::kNone);
  EXPECT_EQ(channel.write("late"), error::kDeviceIo);
  EXPECT_EQ(channel.writeLine("late"), error::kDeviceIo);
  // What was written before the close can still be read after it, and the late writes add nothing.
  EXPECT_EQ(pty.readArrived(), "bye");
}

TEST_F(LinuxSerialChannelTest, LineKeepsTheDoorsSettingsAfterTheClose) {
  // The host keeps the line open across the door's run.
  const int host = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(host, 0);
  ASSERT_EQ(channel.open(settingsAt("14400"), 255), error::kNone);
  EXPECT_EQ(channel.close(), error::kNone);
  // Read after the close, so this would catch a close that puts back the settings found at the
  // open.
  const kernel::LineSettings settings = pty.lineSettings();
  EXPECT_EQ(settings.outputRate, 14400U);
  EXPECT_EQ(settings.controlFlags & HUPCL, 0U);
  EXPECT_NE(settings.controlFlags & CLOCAL, 0U);
  ::close(host);
}

TEST_F(LinuxSerialChannelTest, SecondOpenIsRefusedAndTheFirstLineStays) {
  ASSERT_EQ(channel.open(settingsAt("9600"), 255), error::kNone);
  // The different rate shows that the refusal comes before the line is touched: it still runs at
  // 9600 afterwards.
  EXPECT_EQ(channel.open(settingsAt("38400"), 255), error::kIllegalFunctionCall);
  EXPECT_EQ(pty.lineSettings().outputRate, 9600U);
  EXPECT_EQ(channel.write("still here"), error::kNone);
  EXPECT_EQ(pty.readArrived(), "still here");
}

TEST_F(LinuxSerialChannelTest, DestructorClosesTheLine) {
  {
    LinuxSerialChannel scoped;
    ASSERT_EQ(scoped.open(settingsAt("9600"), 255), error::kNone);
    ASSERT_EQ(scoped.write("gone"), error::kNone);
  }
  EXPECT_EQ(pty.readArrived(), "gone");
  // With the slave closed by the destructor and nothing left, the master reads EIO.
  char byte = 0;
  // The master gives EIO only when no descriptor on the slave is left, so this proves that the
  // destructor released the line. The fixture's own channel is not opened here and holds none.
  EXPECT_EQ(::read(pty.master(), &byte, 1), -1);
  EXPECT_EQ(errno, EIO);
}

}  // namespace
}  // namespace voskelt::test
