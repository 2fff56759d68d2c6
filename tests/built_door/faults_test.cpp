// Bad input and faults: the built door program against files that are too
// big, of the wrong kind or unwritable, and against signals; and every road
// of a failed run leaving the host's files as they were. The door's
// standard output is a pipe, where the console ends its lines in CR LF.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "harness/environment.h"
#include "harness/pseudo_terminal.h"
#include "support/built_door.h"
#include "support/door_fixture.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

namespace fs = std::filesystem;
using harness::PseudoTerminal;
using SteadyClock = std::chrono::steady_clock;

// Where the door blocks, as the kernel tells it for a sleeping process.
enum class Blocked { None, WritingOutput, WaitingForTheLine };

struct RunOptions {
  Surroundings::Pipe pipe = Surroundings::Pipe::Read;
  std::string com1 = harness::missingComPath(1);
  // Once the door blocks there, `whileBlocked` runs; then the output is read.
  Blocked blocked = Blocked::None;
  std::function<void(pid_t)> whileBlocked;
  std::chrono::seconds timeLimit{20};
  bool unprivileged = false;
};

struct ProgramRun {
  bool exited = false;
  int exitStatus = -1;
  int signal = 0;
  std::string output;
  long maxRssKb = 0;
};

void PrintTo(const ProgramRun& run, std::ostream* os) {
  *os << (run.exited ? "exit " + std::to_string(run.exitStatus)
                     : "signal " + std::to_string(run.signal))
      << ", output [" << run.output << "]";
}

// The system call in progress and its first argument, as /proc/PID/syscall
// tells them; number -1 while the process runs or is in none.
struct SystemCall {
  long number = -1;
  unsigned long firstArgument = 0;
};

SystemCall callInProgress(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  SystemCall call;
  if (!(file >> call.number >> std::hex >> call.firstArgument)) return {};
  return call;
}

// poll() is ppoll on architectures without the older call.
bool isPoll(long number) {
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// The kernel's name for where the process sleeps, or its system call in
// progress.
bool blockedAt(pid_t pid, Blocked where) {
  std::string channel;
  std::ifstream("/proc/" + std::to_string(pid) + "/wchan") >> channel;
  const SystemCall call = callInProgress(pid);
  switch (where) {
    case Blocked::WritingOutput:  // write(1, ...) to a full pipe
      return channel.find("pipe_write") != std::string::npos ||
             (call.number == SYS_write && call.firstArgument == STDOUT_FILENO);
    case Blocked::WaitingForTheLine:  // poll() for room on the line
      return channel.find("poll") != std::string::npos || isPoll(call.number);
    case Blocked::None:
      return true;
  }
  return false;
}

// Runs the built door with `args` and returns how it ended. A run that
// outlasts its time limit is killed and fails the test.
ProgramRun runProgram(const std::vector<std::string>& args, const RunOptions& options = {}) {
  Surroundings surroundings;
  surroundings.arguments = args;
  surroundings.com1 = options.com1;
  surroundings.pipe = options.pipe;
  surroundings.unprivileged = options.unprivileged;
  DoorProcess door(surroundings);

  const SteadyClock::time_point deadline = SteadyClock::now() + options.timeLimit;
  if (options.blocked != Blocked::None) {
    while (!blockedAt(door.pid(), options.blocked) && SteadyClock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(blockedAt(door.pid(), options.blocked)) << "the door never blocked";
    if (options.whileBlocked) options.whileBlocked(door.pid());
  }
  const Ended ended = door.wait(options.timeLimit);
  if (ended.ending.timedOut) ADD_FAILURE() << "the door did not end within the time limit";
  ProgramRun run;
  run.output = ended.output;
  run.exited = ended.ending.exited;
  run.exitStatus = ended.ending.exitStatus;
  run.signal = ended.ending.signal;
  run.maxRssKb = ended.ending.maxResidentKiB;
  return run;
}

// The error number and label of the second and third notices that end
// `output`.
bool trailingError(const std::string& output, int& error, int& label) {
  const std::string head = "Please notify SYSOP: Pgm failure in \r\nError  ";
  const std::string::size_type at = output.rfind(head);
  if (at == std::string::npos ||
      std::sscanf(output.c_str() + at + head.size(), "%d in line  %d", &error, &label) != 2) {
    return false;
  }
  return output.substr(at) ==
         head + std::to_string(error) + " in line  " + std::to_string(label) + "\r\n";
}

const std::string kLocalGreeting = withCrBeforeLineFeeds(greetingConsole("JOHN", "CHESS"));

constexpr std::uintmax_t kHugeFileBytes = std::uintmax_t{50} * 1024 * 1024;

// A file of kHugeFileBytes zero bytes, with no line end and no comma.
void makeHugeFile(const std::string& name) {
  std::ofstream(name, std::ios::binary).close();
  fs::resize_file(name, kHugeFileBytes);
}

void put(const char* name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string junk(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

class FaultsTest : public HostDirectoryTest {};

// The peak memory of a run that reads next to nothing (its configuration
// file is missing), to compare the others with.
long baselineRssKb() {
  static const long kilobytes = [] {
    const fs::path home = fs::current_path();
    const fs::path empty =
        fs::temp_directory_path() / ("voskelt-baseline-" + std::to_string(::getpid()));
    fs::create_directory(empty);
    fs::current_path(empty);
    const ProgramRun run = runProgram({"DOOR.CFG/CHESS"});
    fs::current_path(home);
    fs::remove_all(empty);
    EXPECT_EQ(run.exitStatus, exit_status::kErrorLogged) << ::testing::PrintToString(run);
    return run.maxRssKb;
  }();
  return kilobytes;
}

// Reading a whole huge file would add tens of megabytes.
constexpr long kReadAllowanceKb = 8L * 1024;

// Bounded work on any file --------------------------------------------------

struct BadFileCase {
  const char* name;
  std::function<void()> arrange;
  int error;  // 0: any error
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public FaultsTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, EndsWithNoticesAndOneLogLineInBoundedMemory) {
  const long baseline = baselineRssKb();
  GetParam().arrange();
  if (HasFatalFailure()) return;
  const auto started = SteadyClock::now();
  const ProgramRun run = runProgram({"DOOR.CFG/CHESS"});
  EXPECT_LT(SteadyClock::now() - started, std::chrono::seconds(10));

  ASSERT_TRUE(run.exited) << ::testing::PrintToString(run);
  ASSERT_EQ(run.exitStatus, exit_status::kErrorLogged) << ::testing::PrintToString(run);
  // Whatever was read, only a few kilobytes of it were ever held.
  EXPECT_LT(run.maxRssKb, baseline + kReadAllowanceKb);
  int error = 0;
  int label = 0;
  ASSERT_TRUE(trailingError(run.output, error, label)) << run.output;
  if (GetParam().error != 0) {
    EXPECT_EQ(run.output, failureNotices("", GetParam().error));
    EXPECT_EQ(error, GetParam().error);
  }
  expectLogLines(readFile("VOSKELT.ERR"), error, label);
}

void writeJunk(const char* name, unsigned seed) { put(name, junk(std::size_t{64} * 1024, seed)); }

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFileCase{"ConfigOfOneHugeLine", [] { makeHugeFile("DOOR.CFG"); }, 23},
        BadFileCase{"ConfigItemOneByteTooLong",
                    [] { std::ofstream("DOOR.CFG") << std::string(4097, 'C') << "\r\nX\r\nY\r\n"; },
                    23},
        BadFileCase{"HostConfigOfOneHugeLine", [] { makeHugeFile("PCBOARD.DAT"); }, 23},
        BadFileCase{
            "HostConfigEndlessSecondLine",
            [] { std::ofstream("PCBOARD.DAT") << "first\r\n"
                                              << std::string(1 << 20, 'x'); }, 23},
        BadFileCase{"ConfigOfBinaryJunk", [] { writeJunk("DOOR.CFG", 1); }, 0},
        BadFileCase{"RecordOfBinaryJunk", [] { writeJunk("PCBOARD.SYS", 2); }, 0},
        BadFileCase{"HostConfigOfBinaryJunk", [] { writeJunk("PCBOARD.DAT", 3); }, 0},
        BadFileCase{"ConfigIsAFifo",
                    [] {
                      fs::remove("DOOR.CFG");
                      ASSERT_EQ(::mkfifo("DOOR.CFG", 0644), 0);
                    },
                    75},
        BadFileCase{"RecordIsAFifo",
                    [] {
                      fs::remove("PCBOARD.SYS");
                      ASSERT_EQ(::mkfifo("PCBOARD.SYS", 0644), 0);
                    },
                    75},
        BadFileCase{"HostConfigIsAFifo",
                    [] {
                      fs::remove("PCBOARD.DAT");
                      ASSERT_EQ(::mkfifo("PCBOARD.DAT", 0644), 0);
                    },
                    75},
        BadFileCase{"ConfigIsADirectory",
                    [] {
                      fs::remove("DOOR.CFG");
                      fs::create_directory("DOOR.CFG");
                    },
                    75},
        BadFileCase{"HostConfigIsADirectory",
                    [] {
                      fs::remove("PCBOARD.DAT");
                      fs::create_directory("PCBOARD.DAT");
                    },
                    75}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return info.param.name; });

// A device named as a data file would see its open and close (a tty's
// moving its modem lines), so what is not a regular file is refused
// before it is opened. A FIFO stands in for the device; inotify tells
// whether anyone opened it.
TEST_F(FaultsTest, DataFileThatIsNoRegularFileIsNeverOpened) {
  for (const char* name : {"DOOR.CFG", "PCBOARD.SYS", "PCBOARD.DAT"}) {
    SCOPED_TRACE(name);
    const std::string original = readFile(name);
    fs::remove(name);
    ASSERT_EQ(::mkfifo(name, 0644), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, name, IN_OPEN), 0);
    const ProgramRun run = runProgram({"DOOR.CFG/CHESS"});
    EXPECT_EQ(run.output, failureNotices("", 75));
    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
    ::close(watch);
    fs::remove(name);
    writeFile(name, original);
  }
}

TEST_F(FaultsTest, HugeCallerRecordFileIsReadForItsFirstRecordOnly) {
  makeHugeFile("PCBOARD.SYS");
  std::fstream record("PCBOARD.SYS", std::ios::in | std::ios::out | std::ios::binary);
  record << localCallerRecord();
  record.close();
  const ProgramRun run = runProgram({"DOOR.CFG/CHESS"});
  EXPECT_EQ(run.exitStatus, exit_status::kNormal) << ::testing::PrintToString(run);
  EXPECT_EQ(run.output, kLocalGreeting);
  EXPECT_LT(run.maxRssKb, baselineRssKb() + kReadAllowanceKb);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

// The log cannot be written --------------------------------------------------

struct UnwritableLogCase {
  const char* name;
  std::function<void()> arrange;
  int error;
  std::string firstNotice;  // the log failure's first notice
  bool unprivileged = false;
};

void PrintTo(const UnwritableLogCase& c, std::ostream* os) { *os << c.name; }

class UnwritableLogTest : public FaultsTest,
                          public ::testing::WithParamInterface<UnwritableLogCase> {};

TEST_P(UnwritableLogTest, NoticesStillShowAndTheRunEndsOnce) {
  const UnwritableLogCase& c = GetParam();
  fs::remove("DOOR.CFG");
  c.arrange();
  if (IsSkipped() || HasFatalFailure()) return;
  RunOptions options;
  options.unprivileged = c.unprivileged;
  const ProgramRun run = runProgram({"DOOR.CFG/CHESS"}, options);
  fs::permissions(".", fs::perms::owner_all);
  ASSERT_TRUE(run.exited) << ::testing::PrintToString(run);
  EXPECT_EQ(run.exitStatus, exit_status::kErrorLogged);
  // The missing file's notices, then the log failure's, each once.
  EXPECT_EQ(run.output,
            failureNotices(error::kFileNotFound) + failureNotices(c.firstNotice, c.error, 10420));
}

INSTANTIATE_TEST_SUITE_P(
    Logs, UnwritableLogTest,
    ::testing::Values(
        UnwritableLogCase{"DeviceIsFull", [] { fs::create_symlink("/dev/full", "VOSKELT.ERR"); },
                          61, "Error  53 in line  10040"},
        UnwritableLogCase{"LogIsAFifoWithoutReader",
                          [] { ASSERT_EQ(::mkfifo("VOSKELT.ERR", 0644), 0); }, 75,
                          "Error  53 in line  10040"},
        UnwritableLogCase{"LogIsADirectory", [] { fs::create_directory("VOSKELT.ERR"); }, 75,
                          "Error  53 in line  10040"},
        UnwritableLogCase{"DirectoryIsReadOnly",
                          [] {
                            // Root writes into a read-only directory all the
                            // same, so root's door runs as nobody, in a
                            // directory of nobody's.
                            if (::geteuid() == 0) {
                              ASSERT_EQ(::chown(".", 65534, 65534), 0);
                            }
                            fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
                          },
                          70, noticeWords(error::kPermissionDenied), true}),
    [](const ::testing::TestParamInfo<UnwritableLogCase>& info) { return info.param.name; });

// Signals ------------------------------------------------------------------------

TEST_F(FaultsTest, ClosedOutputPipeDoesNotKillTheDoor) {
  RunOptions closedOutput;
  closedOutput.pipe = Surroundings::Pipe::Closed;
  writeFile("PCBOARD.SYS", localCallerRecord());
  const ProgramRun local = runProgram({"DOOR.CFG/CHESS"}, closedOutput);
  EXPECT_TRUE(local.exited) << ::testing::PrintToString(local);
  EXPECT_EQ(local.exitStatus, exit_status::kNormal);

  // A failed run loses its notices with the reader, but not its log line.
  fs::remove("DOOR.CFG");
  const ProgramRun failed = runProgram({"DOOR.CFG/CHESS"}, closedOutput);
  EXPECT_TRUE(failed.exited) << ::testing::PrintToString(failed);
  EXPECT_EQ(failed.exitStatus, exit_status::kErrorLogged);
  expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
}

TEST_F(FaultsTest, HangUpAndBrokenPipeSignalsDuringARunAreIgnored) {
  writeFile("PCBOARD.SYS", localCallerRecord());
  // The door blocks writing its first line to a full pipe; both signals
  // arrive while it waits there.
  RunOptions options;
  options.pipe = Surroundings::Pipe::Full;
  options.blocked = Blocked::WritingOutput;
  options.whileBlocked = [](pid_t pid) {
    EXPECT_EQ(::kill(pid, SIGHUP), 0);
    EXPECT_EQ(::kill(pid, SIGPIPE), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  const ProgramRun run = runProgram({"DOOR.CFG/CHESS"}, options);
  EXPECT_TRUE(run.exited) << ::testing::PrintToString(run);
  EXPECT_EQ(run.exitStatus, exit_status::kNormal);
  EXPECT_EQ(run.output, kLocalGreeting);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

// The caller's line on a pseudo-terminal ------------------------------------------

// A line whose far end takes nothing: the test holds the master and never
// reads it, and has filled the line up before the door starts, so every
// write of the door finds no room.
class StuckLine {
 public:
  StuckLine() {
    // Raw first: the room on the line is counted without output processing.
    int filler = -1;
    try {
      filler = pty.holdSlave(PseudoTerminal::SlaveMode::Raw, true);
    } catch (const std::system_error&) {
      return;
    }
    // The kernel moves what was written on to the far end's queue in the
    // background, making room again; full is when a pause frees nothing.
    for (int idle = 0; idle < 3;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::size_t before = fillBytes_;
      fillBytes_ += fillUp(filler);
      idle = fillBytes_ == before ? idle + 1 : 0;
    }
    filled_ = true;
  }

  [[nodiscard]] bool filled() const { return filled_; }
  // What of the door's reached the far end: all that arrived after the filler.
  std::string doorBytes() {
    std::string arrived = pty.readArrived();
    arrived.erase(0, arrived.find_first_not_of('.'));
    return arrived;
  }

  PseudoTerminal pty;

 private:
  std::size_t fillBytes_ = 0;
  bool filled_ = false;
};

TEST_F(FaultsTest, TenthFailedWriteOnAStuckLineEndsTheRunWithCommPortError) {
  StuckLine line;
  ASSERT_TRUE(line.filled());
  // Each write waits until the line has taken nothing for about two seconds,
  // then fails.
  RunOptions options;
  options.com1 = line.pty.slavePath();
  options.timeLimit = std::chrono::seconds(120);
  const ProgramRun run = runProgram({"DOOR.CFG/CHESS"}, options);
  EXPECT_EQ(run.exitStatus, exit_status::kErrorLogged) << ::testing::PrintToString(run);
  // Nine failed writes passed silently; the tenth, the last greeting line,
  // brought the notices, which could not reach the caller either.
  EXPECT_EQ(run.output, failureNotices("Please wait, JOHN, while the CHESS Door is loaded\r\n"
                                       "(Approx: 15 - 45 " +
                                           noticeWords(error::kDeviceIo),
                                       57, 10170));
  expectLogLines(readFile("VOSKELT.ERR"), 57, 10170);
  EXPECT_EQ(line.doorBytes(), "");
}

TEST_F(FaultsTest, HangUpMidRunEndsTheRunAtTheNextCarrierTest) {
  StuckLine line;
  ASSERT_TRUE(line.filled());
  // The caller hangs up while the door waits for room for its first write.
  RunOptions options;
  options.com1 = line.pty.slavePath();
  options.blocked = Blocked::WaitingForTheLine;
  options.whileBlocked = [&line](pid_t /*pid*/) { line.pty.closeMaster(); };
  const ProgramRun run = runProgram({"DOOR.CFG/CHESS"}, options);
  ASSERT_TRUE(run.exited) << ::testing::PrintToString(run);
  // The failed write passed and stays pending, so the run is logged.
  EXPECT_EQ(run.exitStatus, exit_status::kErrorLogged);
  const std::string notice = "Carrier Lost...... Returning to PCBoard\r\n";
  ASSERT_GE(run.output.size(), notice.size()) << run.output;
  EXPECT_EQ(run.output.substr(run.output.size() - notice.size()), notice);
  // Nothing of the greeting after the failed write was sent or shown.
  EXPECT_EQ(run.output.find("JOHN"), std::string::npos) << run.output;
  expectLogLines(readFile("VOSKELT.ERR"), 57, 10200);
}

// Nothing lost ---------------------------------------------------------------------

constexpr timespec kOldTime = {978'307'200, 123'456'789};  // 2001-01-01
const std::string kOldLog = "old line\r\nlast line without its end";

struct FileState {
  std::string bytes;
  timespec modified;
};

std::map<std::string, FileState> snapshot() {
  std::map<std::string, FileState> files;
  for (const char* name : {"DOOR.CFG", "PCBOARD.SYS", "PCBOARD.DAT"}) {
    struct stat info {};
    if (::stat(name, &info) != 0) continue;
    std::ifstream in(name, std::ios::binary);
    files[name] = {std::string(std::istreambuf_iterator<char>(in), {}), info.st_mtim};
  }
  return files;
}

void ageHostFiles() {
  const timespec times[2] = {kOldTime, kOldTime};
  for (const char* name : {"DOOR.CFG", "PCBOARD.SYS", "PCBOARD.DAT"}) {
    ::utimensat(AT_FDCWD, name, times, 0);
  }
}

void expectUnchanged(const std::map<std::string, FileState>& before) {
  const std::map<std::string, FileState> after = snapshot();
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, state] : before) {
    EXPECT_EQ(after.at(name).bytes, state.bytes) << name;
    EXPECT_EQ(after.at(name).modified.tv_sec, state.modified.tv_sec) << name;
    EXPECT_EQ(after.at(name).modified.tv_nsec, state.modified.tv_nsec) << name;
  }
}

struct FailedRunCase {
  const char* name;
  std::function<void()> arrange;
  int error;
  int label;
};

void PrintTo(const FailedRunCase& c, std::ostream* os) { *os << c.name; }

class NothingLostTest : public FaultsTest, public ::testing::WithParamInterface<FailedRunCase> {};

// The built program: failures in set-up, up to the line's open.
TEST_P(NothingLostTest, HostFilesStayAsTheyWereAndTheLogIsOnlyAppended) {
  GetParam().arrange();
  writeFile("VOSKELT.ERR", kOldLog);
  ageHostFiles();
  const std::map<std::string, FileState> before = snapshot();
  const ProgramRun run = runProgram({"DOOR.CFG/CHESS"});
  EXPECT_EQ(run.exitStatus,
            GetParam().error == 0 ? exit_status::kNormal : exit_status::kErrorLogged)
      << ::testing::PrintToString(run);
  expectUnchanged(before);
  if (GetParam().error == 0) {
    EXPECT_EQ(readFile("VOSKELT.ERR"), kOldLog);
  } else if (GetParam().error > 0) {
    expectLogLines(readFile("VOSKELT.ERR"), GetParam().error, GetParam().label, 1, kOldLog);
  } else {
    // The serial channel's own number for a port that cannot be opened.
    expectLogLines(readFile("VOSKELT.ERR"), 0, GetParam().label, 1, kOldLog);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, NothingLostTest,
    ::testing::Values(
        FailedRunCase{"LocalLoginEndsNormally", [] { put("PCBOARD.SYS", localCallerRecord()); }, 0,
                      0},
        FailedRunCase{"MissingConfigItem", [] { put("DOOR.CFG", "COM1\r\nPCBOARD.SYS\r\n"); }, 62,
                      10040},
        FailedRunCase{"BadRecordPath", [] { put("DOOR.CFG", "COM1\r\nNO/SUCH.SYS\r\nX\r\n"); }, 53,
                      10040},
        FailedRunCase{"OutOfSyncHostConfig", [] { put("PCBOARD.DAT", hostConfigText("com1")); },
                      255, 10040},
        FailedRunCase{"ShortHostConfig", [] { put("PCBOARD.DAT", "one line\r\n"); }, 62, 10040},
        FailedRunCase{"PortCannotBeOpened", [] {}, -1, 10040}),
    [](const ::testing::TestParamInfo<FailedRunCase>& info) { return info.param.name; });

// The simulated line: failures once it is open, and in the exit sequence.
TEST_F(FaultsTest, WriteFailuresAndCarrierLossLoseNothing) {
  writeFile("VOSKELT.ERR", kOldLog);
  ageHostFiles();
  const std::map<std::string, FileState> before = snapshot();

  sim.serial.writeResults = std::deque<ErrorNumber>(10, error::kDeviceIo);
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  sim = {};
  sim.modem.statusScript = {0xB0, 0xB0, 0x00};
  EXPECT_EQ(runDoor(), exit_status::kCarrierLost);
  sim = {};
  sim.serial.closeResult = error::kDeviceIo;
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);

  expectUnchanged(before);
  const std::string log = readFile("VOSKELT.ERR");
  ASSERT_EQ(log.substr(0, kOldLog.size()), kOldLog);
  EXPECT_EQ(log.substr(kOldLog.size()),
            " ERROR  57  AT LINE  10170  ON 03-14-1991 AT 09:05:30\r\n"
            " ERROR  57  AT LINE  10420  ON 03-14-1991 AT 09:05:30\r\n");
}

// Found by the door-run fuzz target: a close that failed after the log line
// had been written added a second line for the same run.
TEST_F(FaultsTest, FailedCloseAfterTheLogLineAddsNoSecondLine) {
  sim.serial.writeResults = std::deque<ErrorNumber>(9, error::kDeviceIo);
  sim.serial.closeResult = error::kDeviceIo;
  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);
  EXPECT_EQ(readFile("VOSKELT.ERR"), " ERROR  57  AT LINE  10200  ON 03-14-1991 AT 09:05:30\r\n");
  // The close failure is still shown, once.
  const std::string screen = sim.console.screen();
  const std::string notice = "Please notify SYSOP: Pgm failure in \nError  57 in line  10420\n";
  ASSERT_NE(screen.find(notice), std::string::npos) << screen;
  EXPECT_EQ(screen.find(notice), screen.rfind(notice));
  EXPECT_EQ(state().errorLabel, label::kShutDown);
}

}  // namespace
}  // namespace voskelt::test
