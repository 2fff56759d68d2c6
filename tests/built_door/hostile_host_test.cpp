// The built door in what a careless or hostile host hands it: standard
// descriptors closed, the caller's line as its standard output, a console
// that takes nothing, a full disk, a file-size limit, a background process
// group of the line's session, core dumps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "harness/environment.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/kernel_tty.h"
#include "support/built_door.h"
#include "support/door_fixture.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

namespace fs = std::filesystem;
using harness::PseudoTerminal;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Surroundings onLine(const PseudoTerminal& line) {
  Surroundings surroundings;
  surroundings.com1 = line.slavePath();
  return surroundings;
}

// Lines of other nodes, as many bytes as asked for, each ended by CR LF.
std::string otherNodesLines(std::size_t bytes) {
  const std::string line = " ERROR  57  AT LINE  10200  ON 03-14-1991 AT 09:05:30\r\n";
  std::string lines;
  while (lines.size() + line.size() <= bytes) lines += line;
  if (lines.size() < bytes) lines += std::string(bytes - lines.size() - 2, '-') + "\r\n";
  return lines;
}

// The notices as the console writes them to a pipe, in CR LF.
const std::string kFileNotFound = failureNotices(error::kFileNotFound);
const std::string kOutOfSync = failureNotices(outOfSyncNotices("\r\n"), 255, 10040);

// Console text as a raw terminal receives it: LF alone, which a terminal's
// output processing would turn into CR LF.
std::string onRawTerminal(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

class HostileHostTest : public HostDirectoryTest {
 protected:
  // The caller record of a local login, which shows the greeting on the
  // console only.
  void makeLocalLogin() { writeFile("PCBOARD.SYS", localCallerRecord()); }
};

// Descriptors 0-2 closed --------------------------------------------------------

// Opens of a device (the caller's line) by anyone.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  ~OpenWatch() { ::close(fd_); }

  // Opens seen since the last call.
  int opens() const {
    int count = 0;
    alignas(inotify_event) std::array<char, 4096> events{};
    for (ssize_t n = 0; (n = ::read(fd_, events.data(), events.size())) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
        count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

  // Waits until the device has been opened.
  bool waitForOpen(std::chrono::milliseconds limit) const {
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(limit.count())) == 1 && opens() > 0;
  }

 private:
  int fd_;
};

// Where the door's descriptors lead once it has opened the caller's line;
// empty when that cannot be read.
std::map<int, std::string> descriptorsOnceTheLineIsOpen(pid_t pid, const std::string& line,
                                                        const OpenWatch& watch) {
  if (!watch.waitForOpen(10s)) return {};
  const fs::path table = "/proc/" + std::to_string(pid) + "/fd";
  // The open's event comes just before the descriptor is in the table.
  const SteadyClock::time_point deadline = SteadyClock::now() + 2s;
  while (SteadyClock::now() < deadline) {
    std::map<int, std::string> links;
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(table, failed)) {
      links[std::stoi(entry.path().filename())] = fs::read_symlink(entry.path(), failed).string();
    }
    if (failed) return {};
    for (const auto& [fd, target] : links) {
      if (target == line) return links;
    }
    std::this_thread::sleep_for(1ms);
  }
  return {};
}

// A closed standard output is taken by the first file the door opens, and
// the console's text follows it there. The test holds the line stopped
// while it looks at the door's descriptors, then lets the greeting through.
TEST_F(HostileHostTest, ClosedStandardDescriptorsAreOpenOnNullBeforeTheLineIs) {
  for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    PseudoTerminal line;
    const int held = line.holdSlave(PseudoTerminal::SlaveMode::AsMade);
    ASSERT_EQ(::tcflow(held, TCOOFF), 0);
    Surroundings surroundings = onLine(line);
    surroundings.closed = closed;
    const OpenWatch watch(line.slavePath());
    DoorProcess door(surroundings);
    const std::map<int, std::string> links =
        descriptorsOnceTheLineIsOpen(door.pid(), line.slavePath(), watch);
    ASSERT_EQ(::tcflow(held, TCOON), 0);
    if (links.empty()) GTEST_SKIP() << "the door's descriptors cannot be read from /proc";
    for (const int fd : closed) {
      EXPECT_EQ(links.count(fd) != 0 ? links.at(fd) : "(closed)", "/dev/null")
          << "descriptor " << fd;
    }
    for (const auto& [fd, target] : links) {
      if (target == line.slavePath()) {
        EXPECT_GT(fd, STDERR_FILENO);
      }
    }
    const Ended ended = door.wait();
    EXPECT_TRUE(exitedWith(ended, exit_status::kNormal)) << ::testing::PrintToString(ended);
    EXPECT_EQ(line.readArrived(), greetingBytes("JOHN", "CHESS"));
  }
}

// --help and --version on an output that takes nothing ---------------------------

TEST_F(HostileHostTest, HelpOrVersionThatCannotBeWrittenFails) {
  const harness::Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(full.get(), 0);
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    Surroundings onFullDevice;
    onFullDevice.arguments = {option};
    onFullDevice.output = full.get();
    Surroundings onClosedPipe;
    onClosedPipe.arguments = {option};
    onClosedPipe.pipe = Surroundings::Pipe::Closed;
    for (const Surroundings& surroundings : {onFullDevice, onClosedPipe}) {
      const Ended ended = runBuiltDoor(surroundings);
      EXPECT_TRUE(ended.ending.exited && !ended.ending.timedOut && ended.ending.exitStatus != 0)
          << ::testing::PrintToString(ended);
    }
  }
}

// The console is the caller's line -----------------------------------------------

TEST_F(HostileHostTest, StandardOutputOnTheCallersLineGetsOneCopyOfTheGreeting) {
  PseudoTerminal line;
  Surroundings surroundings = onLine(line);
  surroundings.output = line.holdSlave(PseudoTerminal::SlaveMode::AsMade);
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kNormal)) << ::testing::PrintToString(ended);
  EXPECT_EQ(line.readArrived(), greetingBytes("JOHN", "CHESS"));
}

TEST_F(HostileHostTest, NoticesBeforeTheLineIsOpenStillReachStandardOutputOnThatLine) {
  PseudoTerminal line;
  Surroundings surroundings = onLine(line);
  // Raw, so that the console's line ends arrive as written.
  surroundings.output = line.holdSlave(PseudoTerminal::SlaveMode::Raw);
  writeFile("PCBOARD.DAT", hostConfigText("com1"));
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
  EXPECT_EQ(line.readArrived(), onRawTerminal(kOutOfSync));
}

// Standard error is the caller's line ---------------------------------------------

// A host may hand the door the caller's line on its standard error too: the
// sysop's line must not go out there, whether the line is open yet or not,
// and whether the door knows the configured port yet (a missing
// PCBOARD.DAT) or not (a missing DOOR.CFG). On any other standard error it
// shows.
TEST_F(HostileHostTest, TheSysopsLineNeverGoesOutOnTheCallersLine) {
  struct Case {
    const char* missing;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"PCBOARD.DAT",
       "voskelt: PCBOARD.DAT: cannot open the host configuration: No such file or directory "
       "(error 53 in line 10040)\n"},
      {"DOOR.CFG",
       "voskelt: DOOR.CFG: cannot open the door configuration: No such file or directory (error "
       "53 in line 10040)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::string kept = readFile(c.missing);
    fs::remove(c.missing);
    for (const bool errorsOnTheLine : {true, false}) {
      PseudoTerminal line;
      Surroundings surroundings = onLine(line);
      if (errorsOnTheLine) surroundings.errors = line.holdSlave(PseudoTerminal::SlaveMode::Raw);
      const Ended ended = runBuiltDoor(surroundings);
      EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
      EXPECT_EQ(ended.output, kFileNotFound);
      EXPECT_EQ(line.readArrived(), "");
      EXPECT_EQ(ended.errors, errorsOnTheLine ? "" : c.line);
    }
    writeFile(c.missing, kept);
  }
}

// With VOSKELT_COM1=- the caller's line is standard output: standard error
// on the same terminal gets no line, the notices still show there.
TEST_F(HostileHostTest, TheSysopsLineStaysOffTheLineOnStandardOutput) {
  PseudoTerminal line;
  Surroundings surroundings = onLine(line);
  surroundings.com1 = "-";
  surroundings.output = line.holdSlave(PseudoTerminal::SlaveMode::Raw);
  const harness::Fd sameTerminal(::fcntl(surroundings.output, F_DUPFD_CLOEXEC, 3));
  surroundings.errors = sameTerminal.get();
  fs::remove("PCBOARD.DAT");
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
  EXPECT_EQ(line.readArrived(), onRawTerminal(kFileNotFound));
}

// A console that takes nothing ---------------------------------------------------

struct StuckConsoleCase {
  const char* name;
  bool stoppedTerminal;  // else a full pipe that nobody reads
  bool localLogin;
  bool missingConfig;
  int status;
  bool alarmBlocked = false;  // the door inherits SIGALRM blocked
};

void PrintTo(const StuckConsoleCase& c, std::ostream* os) { *os << c.name; }

class StuckConsoleTest : public HostileHostTest,
                         public ::testing::WithParamInterface<StuckConsoleCase> {};

// The console is given about two seconds without taking a byte; the run then
// goes on without it and ends as it would have. Once given up, it costs the
// later lines nothing: a failed run's three notices end in about 2 s, not 6.
TEST_P(StuckConsoleTest, RunEndsSoonWithItsOwnStatus) {
  const StuckConsoleCase& c = GetParam();
  PseudoTerminal line;
  if (c.localLogin) makeLocalLogin();
  if (c.missingConfig) fs::remove("DOOR.CFG");

  Surroundings surroundings = onLine(line);
  PseudoTerminal console;
  harness::Pipe unread;
  if (c.stoppedTerminal) {
    surroundings.output = console.holdSlave(PseudoTerminal::SlaveMode::AsMade);
    ASSERT_EQ(::tcflow(surroundings.output, TCOOFF), 0);
  } else {
    harness::openPipe(unread);
    surroundings.output = unread.writeEnd.get();
    ASSERT_EQ(::fcntl(surroundings.output, F_SETFL, O_NONBLOCK), 0);
    fillUp(surroundings.output);
    ASSERT_EQ(::fcntl(surroundings.output, F_SETFL, 0), 0);
  }
  if (c.alarmBlocked) surroundings.blockedSignals = {SIGALRM};
  const Ended ended = runBuiltDoor(surroundings, 15s);
  EXPECT_TRUE(exitedWith(ended, c.status)) << ::testing::PrintToString(ended);
  EXPECT_LT(ended.took, 3500ms);
  EXPECT_EQ(line.readArrived(),
            c.localLogin || c.missingConfig ? std::string() : greetingBytes("JOHN", "CHESS"));
  if (c.missingConfig) {
    expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
  } else {
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, StuckConsoleTest,
    ::testing::Values(
        StuckConsoleCase{"StoppedTerminalRemoteRun", true, false, false, exit_status::kNormal},
        StuckConsoleCase{"FullPipeLocalLogin", false, true, false, exit_status::kNormal},
        StuckConsoleCase{"FullPipeFailedRun", false, false, true, exit_status::kErrorLogged},
        StuckConsoleCase{"AlarmSignalBlockedByTheHost", false, true, false, exit_status::kNormal,
                         true}),
    [](const ::testing::TestParamInfo<StuckConsoleCase>& info) { return info.param.name; });

// A slow line or console ---------------------------------------------------------------

// Runs the door to its end while `terminal` takes its bytes one at a time,
// `bytesPerSecond` of them a second; `arrived` gets them.
Ended runReadSlowly(const Surroundings& surroundings, PseudoTerminal& terminal, int bytesPerSecond,
                    std::string& arrived) {
  std::atomic<bool> ended = false;
  DoorProcess door(surroundings);
  std::thread reader([&] { arrived = terminal.readSlowly(bytesPerSecond, ended); });
  Ended run = door.wait(30s);
  ended = true;
  reader.join();
  return run;
}

// A line that takes the door's bytes more slowly than its rate, one at a
// time, 4000 a second, while the door sends a door name of 36,000 bytes at
// 4,000,000 bps: the line is never cut off, however long the text takes.
TEST_F(HostileHostTest, SlowLineThatKeepsTakingBytesGetsTheWholeGreeting) {
  std::map<int, std::string> caller = remoteAnsiCaller();
  caller[22] = "-1";
  writeFile("PCBOARD.SYS", callerRecordBytes(caller));
  writeFile("PCBOARD.DAT", hostConfigText("COM1", "4000000"));
  const std::string doorName(36'000, 'D');
  PseudoTerminal line;
  // Held, so that the master reads on until the test is done with it.
  line.holdSlave(PseudoTerminal::SlaveMode::AsMade);
  Surroundings surroundings = onLine(line);
  surroundings.arguments = {"DOOR.CFG/" + doorName};
  surroundings.environmentChanges = {"PCB=/DTE"};
  std::string arrived;
  const Ended run = runReadSlowly(surroundings, line, 4000, arrived);
  // The console's copy of the door name would bury the message.
  EXPECT_TRUE(exitedWith(run, exit_status::kNormal))
      << "status " << run.ending.status() << " after "
      << std::chrono::duration<double>(run.took).count() << " s";
  EXPECT_TRUE(arrived == greetingBytes("JOHN", doorName))
      << arrived.size() << " bytes arrived, " << greetingBytes("JOHN", doorName).size() << " sent";
  // The line held the door for longer than a stuck line is given.
  EXPECT_GT(run.took, 3s);
}

struct SlowConsoleCase {
  const char* name;
  Surroundings::Pipe pipe;
  std::chrono::milliseconds readAfter;
};

void PrintTo(const SlowConsoleCase& c, std::ostream* os) { *os << c.name; }

class SlowConsoleTest : public HostileHostTest,
                        public ::testing::WithParamInterface<SlowConsoleCase> {};

// A console that is full for a while, but takes bytes again before about two
// seconds have passed, shows the whole greeting.
TEST_P(SlowConsoleTest, GetsTheWholeTextOnceItTakesBytesAgain) {
  const SlowConsoleCase& c = GetParam();
  makeLocalLogin();
  Surroundings surroundings;
  surroundings.pipe = c.pipe;
  DoorProcess door(surroundings);
  // The pipe is read from the wait on.
  std::this_thread::sleep_for(c.readAfter);
  const Ended ended = door.wait();
  EXPECT_TRUE(exitedWith(ended, exit_status::kNormal)) << ::testing::PrintToString(ended);
  EXPECT_EQ(ended.output, withCrBeforeLineFeeds(greetingConsole("JOHN", "CHESS")));
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, SlowConsoleTest,
    ::testing::Values(SlowConsoleCase{"BlockingPipeReadAfterASecond", Surroundings::Pipe::Full, 1s},
                      SlowConsoleCase{"NonBlockingPipeReadAfterHalfASecond",
                                      Surroundings::Pipe::FullNonBlocking, 500ms}),
    [](const ::testing::TestParamInfo<SlowConsoleCase>& info) { return info.param.name; });

// A sysop's terminal left non-blocking by the host, which takes the console's
// text of a door name 48,000 bytes longer than it holds at 8000 bytes a
// second, for seconds longer than a stuck console is given: every byte is
// shown, since each one taken renews the stall limit.
TEST_F(HostileHostTest, SlowConsoleThatKeepsTakingBytesShowsEveryByte) {
  makeLocalLogin();
  PseudoTerminal measure;
  const std::size_t holds = fillUp(measure.holdSlave(PseudoTerminal::SlaveMode::Raw, true));
  const std::string doorName(holds + 48'000, 'D');
  PseudoTerminal console;
  Surroundings surroundings;
  surroundings.arguments = {"DOOR.CFG/" + doorName};
  surroundings.output = console.holdSlave(PseudoTerminal::SlaveMode::Raw, true);
  surroundings.environmentChanges = {"NO_COLOR=1"};
  std::string shown;
  const Ended run = runReadSlowly(surroundings, console, 8000, shown);
  EXPECT_TRUE(exitedWith(run, exit_status::kNormal)) << "status " << run.ending.status();
  EXPECT_TRUE(shown == greetingConsole("JOHN", doorName))
      << shown.size() << " bytes shown, " << greetingConsole("JOHN", doorName).size() << " sent";
  // The console held the door for longer than a stuck one is given.
  EXPECT_GT(run.took, 3s);
}

// A caller's name that would work an 8-bit terminal ---------------------------------

struct ConsoleLocaleCase {
  const char* name;
  std::vector<std::string> locale;
  std::string shownName;
};

void PrintTo(const ConsoleLocaleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleCharacterSetTest : public HostileHostTest,
                                public ::testing::WithParamInterface<ConsoleLocaleCase> {};

// CSI, DCS and OSC as single bytes (0x9B, 0x90, 0x9D), BEL, DEL and 0xFF in
// the first name; the console is a pipe, the caller's line a pseudo-terminal.
const std::string kHostileFirstName =
    "\x9b"
    "2J\x9b"
    "1m\x90q\x9d"
    "0;t\x07\x7f\xff";

TEST_P(ConsoleCharacterSetTest, ConsoleShowsNoByteOutsideItsCharacterSet) {
  const ConsoleLocaleCase& c = GetParam();
  std::map<int, std::string> caller = remoteAnsiCaller();
  caller[8] = kHostileFirstName;
  writeFile("PCBOARD.SYS", callerRecordBytes(caller));
  PseudoTerminal line;
  Surroundings surroundings = onLine(line);
  surroundings.environmentChanges = c.locale;
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kNormal)) << ::testing::PrintToString(ended);
  EXPECT_EQ(ended.output, withCrBeforeLineFeeds(greetingConsole(c.shownName, "CHESS")));
  EXPECT_EQ(line.readArrived(), greetingBytes(kHostileFirstName, "CHESS"));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, ConsoleCharacterSetTest,
    ::testing::Values(
        ConsoleLocaleCase{"LangC", {"LC_ALL", "LC_CTYPE", "LANG=C"}, "?2J?1m?q?0;t???"},
        ConsoleLocaleCase{"NoLocale", {"LC_ALL", "LC_CTYPE", "LANG"}, "?2J?1m?q?0;t???"},
        ConsoleLocaleCase{"Latin1", {"LC_ALL=de_DE.ISO-8859-1"}, "?2J?1m?q?0;t???"},
        ConsoleLocaleCase{"Utf8",
                          {"LC_ALL", "LC_CTYPE", "LANG=en_US.UTF-8"},
                          "\u00a22J\u00a21m\u00c9q\u00a50;t\u2022\u2302\u00a0"}),
    [](const ::testing::TestParamInfo<ConsoleLocaleCase>& info) { return info.param.name; });

// A large environment ---------------------------------------------------------------

// Short distinct names, so that 120,000 of them stay well inside what an exec
// may carry.
std::vector<std::string> manyEntries(int count) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    std::string name;
    for (int rest = n; rest > 0 || name.empty(); rest /= static_cast<int>(kLetters.size())) {
      name.push_back(kLetters[static_cast<std::size_t>(rest) % kLetters.size()]);
    }
    entries.push_back(name + "=");
  }
  return entries;
}

// The host's /DTE switch stands after 120,000 other entries: the run must
// read them all, and in time that grows with their number, not its square.
TEST_F(HostileHostTest, LargeEnvironmentIsReadWholeAndQuickly) {
  std::map<int, std::string> caller = remoteAnsiCaller();
  caller[22] = "-1";
  writeFile("PCBOARD.SYS", callerRecordBytes(caller));
  writeFile("PCBOARD.DAT", hostConfigText("COM1", "2400"));
  PseudoTerminal line;
  // Held, so that the door's settings outlive its close.
  line.holdSlave(PseudoTerminal::SlaveMode::AsMade);
  Surroundings surroundings = onLine(line);
  surroundings.extraEnvironment = manyEntries(120'000);
  surroundings.extraEnvironment.emplace_back("PCB=/DTE");
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kNormal)) << ::testing::PrintToString(ended);
  EXPECT_EQ(line.readArrived(), greetingBytes("JOHN", "CHESS"));
  // Without the last entry the line would open at the caller's 14400.
  EXPECT_EQ(kernel::lineRate(line.master()), std::optional<std::uint32_t>(2400));
  EXPECT_LT(ended.took, 1s) << ::testing::PrintToString(ended);
}

// Disk full and a file-size limit --------------------------------------------------

// A small tmpfs, mounted in a mount namespace of the test process's own, as
// the current directory; the door's host files are copied into it.
class SmallDisk {
 public:
  SmallDisk() {
    if (::unshare(CLONE_NEWNS) != 0) {
      reason_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !fs::create_directory("disk") ||
        ::mount("tmpfs", "disk", "tmpfs", 0, "size=64k,mode=0755") != 0) {
      reason_ = std::string("no tmpfs can be mounted: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    for (const char* name : {"DOOR.CFG", "PCBOARD.SYS", "PCBOARD.DAT"}) {
      fs::copy_file(name, fs::path("disk") / name);
    }
    fs::current_path("disk");
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (!mounted_) return;
    fs::current_path("..");
    ::umount2("disk", MNT_DETACH);
  }

  // Empty when the disk is in place.
  [[nodiscard]] const std::string& reason() const { return reason_; }

  // Takes every free block of the disk.
  static void fill() {
    const int fd = ::open("FILLER", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    fillUp(fd);
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }

 private:
  std::string reason_;
  bool mounted_ = false;
};

// Eight nodes fail at once; the log's last block has room for three of their
// lines and part of a fourth. Whatever the order, the log ends with three
// whole lines, the other five runs report a full disk, and once there is room
// again the next line is whole.
TEST_F(HostileHostTest, FullDiskLeavesNoTornLogLine) {
  writeFile("DOOR.CFG", "COM1\r\nNO.SYS\r\nCHESS\r\n");
  const SmallDisk disk;
  if (!disk.reason().empty()) GTEST_SKIP() << disk.reason();
  const std::size_t lineBytes = 55;  // a line for error 53 at 10040
  const std::string before = otherNodesLines(4096 - 3 * lineBytes - 35);
  writeFile("VOSKELT.ERR", before);
  SmallDisk::fill();
  if (HasFatalFailure()) return;

  constexpr int kNodes = 8;
  std::vector<std::unique_ptr<DoorProcess>> doors;
  doors.reserve(kNodes);
  for (int node = 0; node < kNodes; ++node) doors.push_back(std::make_unique<DoorProcess>());
  int diskFullRuns = 0;
  for (const auto& door : doors) {
    const Ended ended = door->wait();
    EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
    if (ended.output == kFileNotFound) continue;
    EXPECT_EQ(ended.output, kFileNotFound + failureNotices("Error  53 in line  10040", 61, 10420));
    ++diskFullRuns;
  }
  EXPECT_EQ(diskFullRuns, 5);
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040, 3, before);

  fs::remove("FILLER");
  EXPECT_TRUE(exitedWith(runBuiltDoor(), exit_status::kErrorLogged));
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040, 4, before);
}

// Nodes take turns at the log, but one that keeps its turn (stopped while it
// appends, say) holds no other node for more than about two seconds.
TEST_F(HostileHostTest, LogHeldByAnotherNodeIsWaitedForAMomentOnly) {
  fs::remove("DOOR.CFG");
  const harness::Fd log(::open("VOSKELT.ERR", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_EQ(::flock(log.get(), LOCK_EX), 0);
  const Ended ended = runBuiltDoor();
  EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
  EXPECT_GE(ended.took, 1500ms);
  EXPECT_LT(ended.took, 3500ms);
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
}

// A 1008-byte log under a 1024-byte limit takes 16 bytes of the line; the
// write of the rest fails instead of the signal killing the door.
TEST_F(HostileHostTest, FileSizeLimitIsReportedLikeAFullDiskAndTheExitSequenceEnds) {
  PseudoTerminal line;
  writeFile("PCBOARD.DAT", hostConfigText("com1"));
  const std::string before = otherNodesLines(1008);
  writeFile("VOSKELT.ERR", before);
  // The run fails before the line is opened: the exit sequence's DTR step
  // opens the line's device, once.
  const OpenWatch watch(line.slavePath());
  Surroundings surroundings = onLine(line);
  surroundings.limits = {{RLIMIT_FSIZE, 1024}};
  const Ended ended = runBuiltDoor(surroundings);
  EXPECT_TRUE(exitedWith(ended, exit_status::kErrorLogged)) << ::testing::PrintToString(ended);
  EXPECT_EQ(ended.output, kOutOfSync + failureNotices("Error  255 in line  10040", 61, 10420));
  EXPECT_EQ(readFile("VOSKELT.ERR"), before);
  EXPECT_EQ(watch.opens(), 1) << "the DTR step was not reached";
}

// Job control ------------------------------------------------------------------------

// The door in a background process group of a session whose controlling
// terminal is the caller's line: it must set the line up and run to its
// end, not stop. A session leader of the test's starts it and tells how it
// ended; kStopped stands for a door that was stopped.
constexpr int kStopped = 200;

TEST_F(HostileHostTest, BackgroundProcessGroupOfTheLinesSessionRunsToItsEnd) {
  PseudoTerminal line;
  const std::string program = VOSKELT_DOOR_PATH;
  const std::string command = "DOOR.CFG/CHESS";
  const std::vector<std::string> environment = harness::programEnvironment({}, 1, line.slavePath());
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::array<char*, 3> argv = {const_cast<char*>(program.c_str()),
                                     const_cast<char*>(command.c_str()), nullptr};
  const harness::Fd null = harness::openNull();

  const pid_t leader = ::fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    // Without O_NOCTTY the session leader's open makes the line its
    // controlling terminal, and its group the foreground.
    if (::setsid() < 0 || ::open(line.slavePath().c_str(), O_RDWR | O_CLOEXEC) < 0) ::_exit(1);
    const pid_t door = ::fork();
    if (door == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_DFL);
      ::dup2(null.get(), STDIN_FILENO);
      ::dup2(null.get(), STDOUT_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::setpgid(door, door);
    int status = 0;
    const SteadyClock::time_point deadline = SteadyClock::now() + 15s;
    pid_t waited = 0;
    while ((waited = ::waitpid(door, &status, WNOHANG | WUNTRACED)) == 0 &&
           SteadyClock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    if (waited != door || WIFSTOPPED(status)) {
      ::kill(door, SIGKILL);
      ::_exit(kStopped);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(leader, &status, 0), leader);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), kStopped) << "the door was stopped";
  EXPECT_EQ(WEXITSTATUS(status), exit_status::kNormal);
  EXPECT_EQ(line.readArrived(), greetingBytes("JOHN", "CHESS"));
}

// Core dumps ----------------------------------------------------------------------------

bool holdsPassword(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  return bytes.find("SECRETWORD") != std::string::npos;
}

// SIGQUIT in a slow run (a caller's line stopped by flow control) with core
// dumps allowed: the door ends without a core, and no file in its directory
// holds the caller's password.
TEST_F(HostileHostTest, QuitDuringASlowRunLeavesNoCore) {
  const std::pair<int, rlim_t> coreDumps = {RLIMIT_CORE, RLIM_INFINITY};
  {
    // A process that may dump shows whether this machine writes cores at all.
    harness::Launch sleeper;
    sleeper.program = "/bin/sleep";
    sleeper.arguments = {"30"};
    sleeper.limits = {coreDumps};
    sleeper.defaultSignals = true;
    harness::Child child(sleeper);
    std::this_thread::sleep_for(100ms);
    ::kill(child.pid(), SIGQUIT);
    const harness::Ending ending = child.wait();
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      if (entry.path().filename().string().rfind("core", 0) == 0) fs::remove(entry.path());
    }
    if (!ending.coreDumped) GTEST_SKIP() << "this machine writes no core dumps";
  }

  PseudoTerminal line;
  ASSERT_EQ(::tcflow(line.holdSlave(PseudoTerminal::SlaveMode::AsMade), TCOOFF), 0);
  const OpenWatch watch(line.slavePath());
  Surroundings surroundings = onLine(line);
  surroundings.limits = {coreDumps};
  DoorProcess door(surroundings);
  // Once the line is open the record has long been read.
  ASSERT_TRUE(watch.waitForOpen(10s)) << "the door never opened the line";
  ::kill(door.pid(), SIGQUIT);
  const Ended ended = door.wait();
  EXPECT_EQ(ended.ending.signal, SIGQUIT) << ::testing::PrintToString(ended);
  EXPECT_FALSE(ended.ending.coreDumped) << "a core was dumped";
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    if (entry.path().filename() == "PCBOARD.SYS") continue;
    EXPECT_FALSE(holdsPassword(entry.path())) << entry.path();
  }
}

}  // namespace
}  // namespace voskelt::test
