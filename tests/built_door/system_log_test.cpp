// The sysop's line in the system log when standard error cannot take it: the
// built door in a mount namespace of the test's own, whose /dev is a tmpfs
// with the door's /dev/null and a /dev/log that is the test's datagram
// socket, or no /dev/log at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "support/built_door.h"
#include "support/door_fixture.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kLogPath = "/dev/log";

// /dev replaced, for this process alone, by a tmpfs holding /dev/null and,
// when asked, /dev/log bound to a datagram socket of the test's.
class PrivateDev {
 public:
  explicit PrivateDev(bool withLog) {
    if (::unshare(CLONE_NEWNS) != 0) {
      reason_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/dev", "tmpfs", 0, "size=64k,mode=0755") != 0) {
      reason_ = std::string("no tmpfs can be mounted on /dev: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0) {
      reason_ = std::string("no /dev/null can be made: ") + std::strerror(errno);
      return;
    }
    if (!withLog) return;
    log_.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kLogPath, sizeof address.sun_path - 1);
    if (log_.get() < 0 ||
        ::bind(log_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      reason_ = std::string("no socket at /dev/log: ") + std::strerror(errno);
    }
  }
  PrivateDev(const PrivateDev&) = delete;
  PrivateDev& operator=(const PrivateDev&) = delete;
  ~PrivateDev() {
    if (mounted_) ::umount2("/dev", MNT_DETACH);
  }

  // Empty when /dev is in place.
  [[nodiscard]] const std::string& reason() const { return reason_; }

  // Sends datagrams of its own to /dev/log until its queue takes no more;
  // gives their number.
  [[nodiscard]] std::size_t fill() const {
    const harness::Fd sender(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kLogPath, sizeof address.sun_path - 1);
    if (::connect(sender.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      return 0;
    }
    std::size_t sent = 0;
    while (::send(sender.get(), "filler", 6, 0) == 6) ++sent;
    return sent;
  }

  // The messages that reached /dev/log so far.
  [[nodiscard]] std::vector<std::string> messages() const {
    std::vector<std::string> messages;
    char buffer[4096];
    ssize_t size = 0;
    while ((size = ::recv(log_.get(), buffer, sizeof buffer, 0)) >= 0) {
      messages.emplace_back(buffer, static_cast<std::size_t>(size));
    }
    return messages;
  }

 private:
  std::string reason_;
  bool mounted_ = false;
  harness::Fd log_;
};

// Where the door's standard error is when the line cannot go there.
enum class Error { CallersLine, DevNull, Closed, Stalled };

struct ErrorCase {
  const char* name;
  Error error;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class SystemLogTest : public HostDirectoryTest {};

class StandardErrorElsewhereTest : public SystemLogTest,
                                   public ::testing::WithParamInterface<ErrorCase> {};

// A host that starts the door on its standard I/O: the caller's line is
// standard output (a pipe here), and the caller record is missing.
TEST_P(StandardErrorElsewhereTest, TheLineGoesToTheSystemLog) {
  const PrivateDev dev(true);
  if (!dev.reason().empty()) GTEST_SKIP() << dev.reason();
  fs::remove("PCBOARD.SYS");
  Surroundings surroundings;
  surroundings.com1 = "-";
  harness::Pipe line;
  harness::openPipe(line);
  const harness::Fd null = harness::openNull();
  harness::Pipe stalled;
  switch (GetParam().error) {
    case Error::CallersLine:
      surroundings.output = line.writeEnd.get();
      surroundings.errors = line.writeEnd.get();
      break;
    case Error::DevNull:
      surroundings.errors = null.get();
      break;
    case Error::Closed:
      surroundings.closed = {STDERR_FILENO};
      break;
    case Error::Stalled:
      harness::openPipe(stalled);
      ASSERT_EQ(::fcntl(stalled.writeEnd.get(), F_SETFL, O_NONBLOCK), 0);
      fillUp(stalled.writeEnd.get());
      ASSERT_EQ(::fcntl(stalled.writeEnd.get(), F_SETFL, 0), 0);
      surroundings.errors = stalled.writeEnd.get();
      break;
  }
  DoorProcess door(surroundings);
  const std::string pid = std::to_string(door.pid());
  const Ended ended = door.wait();
  EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
  const std::vector<std::string> messages = dev.messages();
  ASSERT_EQ(messages.size(), 1U);
  // Facility user (8) and priority err (3), the time stamp ("Dec 25
  // 14:44:40"), the identity with the door's process id, then the line
  // without the program name that standard error has.
  const std::string& message = messages.front();
  EXPECT_EQ(message.substr(0, 4), "<11>") << message;
  EXPECT_EQ(message.substr(4 + 15),
            " voskelt[" + pid +
                "]: PCBOARD.SYS: cannot read the caller record: No such file or directory "
                "(error 53 in line 10040)");
}

INSTANTIATE_TEST_SUITE_P(Diagnostics, StandardErrorElsewhereTest,
                         ::testing::Values(ErrorCase{"TheCallersLine", Error::CallersLine},
                                           ErrorCase{"DevNull", Error::DevNull},
                                           ErrorCase{"Closed", Error::Closed},
                                           ErrorCase{"GivenUp", Error::Stalled}),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return info.param.name;
                         });

// A machine without a system log: the run fails as it would with one, and
// waits for nothing.
TEST_F(SystemLogTest, WithoutASystemLogTheRunIsTheSame) {
  const PrivateDev dev(false);
  if (!dev.reason().empty()) GTEST_SKIP() << dev.reason();
  ASSERT_FALSE(fs::exists(kLogPath));
  fs::remove("PCBOARD.SYS");
  Surroundings surroundings;
  surroundings.com1 = "-";
  surroundings.closed = {STDERR_FILENO};
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
  EXPECT_EQ(ended.output, failureNotices("File not found", 53));
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
  EXPECT_LT(ended.took, 1s);
}

// A system log whose queue stays full (its reader stuck) holds the run for
// the time limit only: the same status and log, the line lost.
TEST_F(SystemLogTest, AFullSystemLogHoldsTheRunAMomentOnly) {
  const PrivateDev dev(true);
  if (!dev.reason().empty()) GTEST_SKIP() << dev.reason();
  const std::size_t filler = dev.fill();
  ASSERT_GT(filler, 0U);
  fs::remove("PCBOARD.SYS");
  Surroundings surroundings;
  surroundings.com1 = "-";
  surroundings.closed = {STDERR_FILENO};
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
  EXPECT_EQ(ended.output, failureNotices("File not found", 53));
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
  EXPECT_GE(ended.took, 1500ms);
  EXPECT_LT(ended.took, 3500ms);
  EXPECT_EQ(dev.messages(), std::vector<std::string>(filler, "filler"));
}

// A greeting sent gives the sysop nothing to read.
TEST_F(SystemLogTest, ARunThatEndsWellLogsNothing) {
  const PrivateDev dev(true);
  if (!dev.reason().empty()) GTEST_SKIP() << dev.reason();
  const harness::Fd null = harness::openNull();
  Surroundings surroundings;
  surroundings.com1 = "-";
  surroundings.errors = null.get();
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kNormal)) << ::testing::PrintToString(ended);
  EXPECT_EQ(ended.output, greetingBytes("JOHN", "CHESS", true));
  EXPECT_TRUE(dev.messages().empty());
  EXPECT_FALSE(fs::exists("VOSKELT.ERR"));
}

// VOSKELT_SYSOP_LOG takes the line only where neither standard error nor
// a system log can: a host in a container, say.
TEST_F(SystemLogTest, TheSysopLogFileIsTheLastResort) {
  struct Case {
    const char* name;
    bool systemLog;
    bool errorPipe;
    bool intoTheFile;
  };
  for (const Case& c : {Case{"no system log, standard error closed", false, false, true},
                        Case{"a system log", true, false, false},
                        Case{"standard error a pipe", false, true, false}}) {
    SCOPED_TRACE(c.name);
    const PrivateDev dev(c.systemLog);
    if (!dev.reason().empty()) GTEST_SKIP() << dev.reason();
    fs::remove("PCBOARD.SYS");
    fs::remove("sysop.log");
    fs::remove("VOSKELT.ERR");
    const std::string path = (fs::current_path() / "sysop.log").string();
    Surroundings surroundings;
    surroundings.com1 = "-";
    if (!c.errorPipe) surroundings.closed = {STDERR_FILENO};
    surroundings.environmentChanges = {"VOSKELT_SYSOP_LOG=" + path};
    DoorProcess door(surroundings);
    const std::string pid = std::to_string(door.pid());
    const Ended ended = door.wait();
    EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
    expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
    const std::string line =
        "PCBOARD.SYS: cannot read the caller record: No such file or directory (error 53 in "
        "line 10040)";
    EXPECT_EQ(ended.errors, c.errorPipe ? "voskelt: " + line + "\n" : "");
    EXPECT_EQ(dev.messages().size(), c.systemLog ? 1U : 0U);
    if (!c.intoTheFile) {
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    const std::string logged = readFile("sysop.log");
    // "Dec 25 14:44:40 ", then the identity and process id as the system
    // log has them.
    EXPECT_TRUE(startsWithLogStamp(logged)) << logged;
    std::string tagged = "voskelt[" + pid + "]: ";
    tagged += line;
    tagged += '\n';
    EXPECT_EQ(logged.substr(16), tagged);
  }
}

// A command after the door that cannot be started, where standard error is
// the caller's line: its line goes where the door's own would.
TEST_F(SystemLogTest, ACommandThatCannotStartIsToldInTheSystemLog) {
  const PrivateDev dev(true);
  if (!dev.reason().empty()) GTEST_SKIP() << dev.reason();
  harness::Pipe line;
  harness::openPipe(line);
  Surroundings surroundings;
  surroundings.arguments = {"DOOR.CFG/CHESS", "--", "voskelt-no-such-command"};
  surroundings.com1 = "-";
  surroundings.output = line.writeEnd.get();
  surroundings.errors = line.writeEnd.get();
  DoorProcess door(surroundings);
  const std::string pid = std::to_string(door.pid());
  line.writeEnd.reset();
  const Ended ended = door.wait();
  EXPECT_TRUE(exitedWith(ended, 127)) << ::testing::PrintToString(ended);
  std::string callerBytes;
  harness::readAvailable(line.readEnd.get(), callerBytes);
  // The line's colours end before the close, so before the command is tried.
  EXPECT_EQ(callerBytes, greetingBytes("JOHN", "CHESS", true) + "\x1b[0m");
  const std::vector<std::string> messages = dev.messages();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages.front().substr(4 + 15),
            " voskelt[" + pid +
                "]: voskelt-no-such-command: cannot start the door's command: No such file or "
                "directory");
  EXPECT_FALSE(fs::exists("VOSKELT.ERR"));
}

}  // namespace
}  // namespace voskelt::test
