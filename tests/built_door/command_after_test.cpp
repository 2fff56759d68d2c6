// The built door started with a command after "--", as a host starts the
// greeting and then the slow door in one setting: the door greets, then the
// command takes its process over. The command here is
// voskelt_command_report, which writes down what it was started with; the
// same command started by the host itself says what the host gave.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/environment.h"
#include "harness/escape.h"
#include "harness/loopback.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "setup/pcboard_1988_record.h"
#include "support/built_door.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

namespace fs = std::filesystem;
using harness::Connection;
using harness::Fd;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kCommandStatus = 42;
constexpr const char* kCommandText = "the slow door";
// The DOOR32.SYS's handle: not one of the standard three.
constexpr int kHandle = 5;

// The terminal's own colours again, after the door's.
const std::string kOwnColors = "\x1b[0m";

// How the host hands the caller over.
enum class Line {
  Terminal,      // a pseudo-terminal as standard I/O and controlling terminal
  Pipes,         // standard output and error pipes
  Door32Socket,  // a loopback socket at kHandle, standard I/O /dev/null
  // A pseudo-terminal the door opens as COM1; standard I/O another, the
  // sysop's console, a terminal of its own (configuration form only).
  DeviceAndConsole,
};

struct Started {
  harness::Ending ending;
  pid_t pid = -1;
  std::string callerBytes;
  std::string consoleBytes;
  std::string errors;
};

void PrintTo(const Started& run, std::ostream* os) {
  *os << "status " << run.ending.status() << (run.ending.timedOut ? " (timed out)" : "")
      << ", caller [" << harness::escapeBytes(run.callerBytes) << "], errors [" << run.errors
      << "]";
}

// One host's surroundings, kept for both of its starts, so that the door and
// the command started directly get the very same descriptors.
class Host {
 public:
  Host(Line line, bool dropFile) : line_(line), dropFile_(dropFile) {
    // The form with the drop file never reads the COM mapping.
    launch_.environment =
        harness::programEnvironment({"PCB"}, 1, dropFile ? harness::missingComPath(1) : "-");
    launch_.defaultSignals = true;
    harness::openPipe(errors_);
    switch (line) {
      case Line::DeviceAndConsole: {
        static_cast<void>(pty_.holdSlave(harness::PseudoTerminal::SlaveMode::Raw));
        launch_.environment = harness::programEnvironment({"PCB", "NO_COLOR"}, 1, pty_.slavePath());
        const int console = console_.holdSlave(harness::PseudoTerminal::SlaveMode::AsMade);
        launch_.input = launch_.output = console;
        launch_.errors = errors_.writeEnd.get();
        launch_.controllingTerminal = true;
        callerFd_ = pty_.master();
        consoleFd_ = console_.master();
        break;
      }
      case Line::Terminal: {
        const int terminal = pty_.holdSlave(harness::PseudoTerminal::SlaveMode::AsMade);
        launch_.input = launch_.output = launch_.errors = terminal;
        launch_.controllingTerminal = true;
        callerFd_ = pty_.master();
        break;
      }
      case Line::Pipes:
        harness::openPipe(output_);
        null_ = harness::openNull();
        launch_.input = null_.get();
        launch_.output = output_.writeEnd.get();
        launch_.errors = errors_.writeEnd.get();
        callerFd_ = output_.readEnd.get();
        break;
      case Line::Door32Socket:
        connection_ = harness::connectOverLoopback();
        null_ = harness::openNull();
        launch_.input = launch_.output = null_.get();
        launch_.errors = errors_.writeEnd.get();
        launch_.handed = {{connection_.door.get(), kHandle}};
        callerFd_ = connection_.caller.get();
        break;
    }
  }

  harness::Launch& launch() { return launch_; }
  [[nodiscard]] bool dropFile() const { return dropFile_; }
  // Where the command writes its text: the caller's line.
  [[nodiscard]] int commandLine() const {
    return line_ == Line::Door32Socket ? kHandle : STDOUT_FILENO;
  }
  // The socket's options as the host sets them before it starts the door.
  void hostSets(harness::TcpSending sending) const {
    harness::setTcpSending(connection_.door.get(), sending);
  }
  // A key the caller pressed, waiting on the socket for the slow door.
  void callerTypes(const std::string& keys) const {
    ASSERT_EQ(::send(connection_.caller.get(), keys.data(), keys.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(keys.size()));
  }
  // The caller gone before the door starts: the terminal hung up, the
  // pipe's reader gone, the socket closed.
  void hangUpCaller() {
    switch (line_) {
      case Line::Terminal:
        pty_.closeMaster();
        // A hung-up terminal can be nobody's controlling terminal.
        launch_.controllingTerminal = false;
        break;
      case Line::Pipes:
        output_.readEnd.reset();
        break;
      case Line::Door32Socket:
        connection_.caller.reset();
        break;
      case Line::DeviceAndConsole:
        pty_.closeMaster();
        break;
    }
    callerFd_ = -1;
  }
  // Standard error a pipe whose reader has gone.
  void sysopStopsReading() { errors_.readEnd.reset(); }

  Started start(const std::string& program, const std::vector<std::string>& arguments) {
    launch_.program = program;
    launch_.arguments = arguments;
    Started run;
    const SteadyClock::time_point started = SteadyClock::now();
    harness::Child child(launch_);
    run.pid = child.pid();
    std::vector<harness::Source> sources;
    if (errors_.readEnd.get() >= 0) sources.push_back({errors_.readEnd.get(), &run.errors});
    if (callerFd_ >= 0) sources.push_back({callerFd_, &run.callerBytes});
    if (consoleFd_ >= 0) sources.push_back({consoleFd_, &run.consoleBytes});
    run.ending = child.collect(sources, started + 20s);
    return run;
  }

 private:
  Line line_;
  bool dropFile_;
  harness::Launch launch_;
  harness::PseudoTerminal pty_;
  harness::PseudoTerminal console_;
  harness::Pipe output_;
  harness::Pipe errors_;
  Fd null_;
  Connection connection_;
  int callerFd_ = -1;
  int consoleFd_ = -1;
};

std::string readReport(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The report without its first line, the process id; and that id.
std::string withoutPid(const std::string& report) { return report.substr(report.find('\n') + 1); }
std::string pidOf(const std::string& report) {
  return report.substr(0, report.find('\n')).substr(std::string("pid ").size());
}

class CommandAfterTest : public HostDirectoryTest {
 protected:
  void SetUp() override {
    HostDirectoryTest::SetUp();
    Door32Sys door32;
    door32.lines[1] = "2";
    door32.lines[2] = std::to_string(kHandle);
    writeFile("DOOR32.SYS", door32.text());
  }

  // The door's words before "--" in the host's form.
  static std::vector<std::string> doorWords(const Host& host) {
    return host.dropFile() ? std::vector<std::string>{"--drop-file", "DOOR32.SYS", "CHESS"}
                           : std::vector<std::string>{"DOOR.CFG/CHESS"};
  }

  static std::vector<std::string> reportArguments(const Host& host, const std::string& report) {
    return {(fs::current_path() / report).string(), std::to_string(kCommandStatus),
            std::to_string(host.commandLine()), kCommandText};
  }

  static std::vector<std::string> doorThenReport(const Host& host, const std::string& report) {
    std::vector<std::string> arguments = doorWords(host);
    arguments.emplace_back("--");
    arguments.emplace_back(VOSKELT_COMMAND_REPORT_PATH);
    for (const std::string& argument : reportArguments(host, report)) {
      arguments.push_back(argument);
    }
    return arguments;
  }
};

// What the host gives ------------------------------------------------------------

struct HostCase {
  const char* name;
  Line line;
  bool dropFile;
  std::vector<int> ignored;
  std::vector<int> blocked;
  std::vector<int> closed;
  rlim_t coreLimit;
  // The caller record is missing: status 1 and its log line, the command
  // still runs.
  bool failureLogged = false;
  // The host's TCP_NODELAY on the DOOR32.SYS socket, which the command
  // must find as the host set it.
  int noDelay = 0;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class GivenTest : public CommandAfterTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(GivenTest, CommandGetsWhatTheHostGaveAfterTheGreeting) {
  const HostCase& c = GetParam();
  if (c.failureLogged) removeFile("PCBOARD.SYS");
  Host host(c.line, c.dropFile);
  host.launch().ignoredSignals = c.ignored;
  host.launch().blockedSignals = c.blocked;
  host.launch().closed = c.closed;
  host.launch().limits = {{RLIMIT_CORE, c.coreLimit}};
  if (c.line == Line::Door32Socket) host.hostSets({c.noDelay, 0});

  if (c.line == Line::Door32Socket) host.callerTypes("Y");
  const Started direct =
      host.start(VOSKELT_COMMAND_REPORT_PATH, reportArguments(host, "direct.report"));
  if (c.line == Line::Door32Socket) host.callerTypes("Y");
  const Started door = host.start(VOSKELT_DOOR_PATH, doorThenReport(host, "door.report"));

  ASSERT_TRUE(direct.ending.exited && direct.ending.exitStatus == kCommandStatus)
      << ::testing::PrintToString(direct);
  EXPECT_TRUE(door.ending.exited && door.ending.exitStatus == kCommandStatus)
      << ::testing::PrintToString(door);
  const std::string given = readReport("direct.report");
  const std::string got = readReport("door.report");
  ASSERT_NE(given, "");
  EXPECT_EQ(withoutPid(got), withoutPid(given));
  EXPECT_EQ(pidOf(got), std::to_string(door.pid));

  const std::string commandOutput =
      std::string(kCommandText) + (c.line == Line::Door32Socket ? "<Y>" : "");
  EXPECT_EQ(direct.callerBytes, commandOutput);
  const std::string firstName = c.dropFile ? "John" : "JOHN";
  // The coloured greeting now ends in the terminal's own colours, so that
  // the command does not start in the greeting's last one; the failure's
  // notices come before the line is open and carry no colour.
  const std::string before = c.failureLogged ? failureNotices("File not found", 53)
                                             : greetingBytes(firstName, "CHESS", true) + kOwnColors;
  EXPECT_EQ(harness::escapeBytes(door.callerBytes), harness::escapeBytes(before + commandOutput));
  if (c.failureLogged) {
    EXPECT_EQ(door.errors,
              "voskelt: PCBOARD.SYS: cannot read the caller record: No such file or directory "
              "(error 53 in line 10040)\n");
    expectLogLines(readFile("VOSKELT.ERR"), 53, 10040);
  } else {
    EXPECT_EQ(door.errors, "");
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, GivenTest,
    ::testing::Values(
        HostCase{"TerminalWithTheConfiguration", Line::Terminal, false, {}, {}, {}, 0},
        HostCase{"TerminalWithTheDropFile",
                 Line::Terminal,
                 true,
                 {SIGPIPE, SIGTTOU},
                 {SIGHUP, SIGALRM},
                 {},
                 RLIM_INFINITY},
        // The failure's line goes to standard error, a blocking write
        // under the stall alarm: its handler and unblocking are undone.
        HostCase{"PipesWithAFailureLogged",
                 Line::Pipes,
                 false,
                 {SIGALRM, SIGINT},
                 {SIGALRM, SIGUSR1},
                 {STDIN_FILENO},
                 4096,
                 true},
        HostCase{
            "Door32SocketLeftForTheCommand", Line::Door32Socket, true, {SIGHUP}, {}, {}, 1 << 20},
        HostCase{"Door32SocketWithoutNagle", Line::Door32Socket, true, {}, {}, {}, 0, false, 1}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return info.param.name; });

// The colours' end -----------------------------------------------------------------

struct ColorsCase {
  const char* name;
  Line line;
  bool dropFile;
  bool ansiGraphics;
  bool localDisplay = true;
};

void PrintTo(const ColorsCase& c, std::ostream* os) { *os << c.name; }

class ColorsTest : public CommandAfterTest, public ::testing::WithParamInterface<ColorsCase> {
 protected:
  void SetUp() override {
    CommandAfterTest::SetUp();
    const ColorsCase& c = GetParam();
    Door32Sys door32;
    door32.lines[1] = "2";
    door32.lines[2] = std::to_string(kHandle);
    door32.lines[10] = c.ansiGraphics ? "1" : "0";
    writeFile("DOOR32.SYS", door32.text());
    std::map<int, std::string> record = remoteAnsiCaller();
    record[caller_field::kAnsiGraphics] = c.ansiGraphics ? "-1" : "0";
    if (!c.localDisplay) record[caller_field::kLocalDisplay] = "0";
    writeFile("PCBOARD.SYS", callerRecordBytes(record));
  }
};

// The command starts in the terminal's own colours: after a coloured
// greeting the caller's last bytes from the door are SGR 0, then the
// command's own; a caller without ANSI gets no byte more, and without "--"
// every byte is as it always was.
TEST_P(ColorsTest, CommandStartsInTheTerminalsOwnColours) {
  const ColorsCase& c = GetParam();
  const std::string greeting = greetingBytes(c.dropFile ? "John" : "JOHN", "CHESS", c.ansiGraphics);
  Host alone(c.line, c.dropFile);
  const Started withoutCommand = alone.start(VOSKELT_DOOR_PATH, doorWords(alone));
  EXPECT_TRUE(withoutCommand.ending.exited && withoutCommand.ending.exitStatus == 0)
      << ::testing::PrintToString(withoutCommand);
  EXPECT_EQ(harness::escapeBytes(withoutCommand.callerBytes), harness::escapeBytes(greeting));

  Host host(c.line, c.dropFile);
  const Started door = host.start(VOSKELT_DOOR_PATH, doorThenReport(host, "door.report"));
  EXPECT_TRUE(door.ending.exited && door.ending.exitStatus == kCommandStatus)
      << ::testing::PrintToString(door);
  const std::string commandOutput =
      std::string(kCommandText) + (c.line == Line::Door32Socket ? "<>" : "");
  const std::string onTheLine = c.line == Line::DeviceAndConsole ? "" : commandOutput;
  EXPECT_EQ(harness::escapeBytes(door.callerBytes),
            harness::escapeBytes(greeting + (c.ansiGraphics ? kOwnColors : "") + onTheLine));
  EXPECT_EQ(door.errors, "");
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));

  // The sysop's console, in colour whatever the caller takes, gets its own
  // colours back at its end, before the command as after a run alone, and
  // so does one that was given colours without the greeting's text.
  if (c.line == Line::DeviceAndConsole) {
    EXPECT_TRUE(withoutCommand.consoleBytes.ends_with(kOwnColors))
        << harness::escapeBytes(withoutCommand.consoleBytes);
    EXPECT_EQ(harness::escapeBytes(door.consoleBytes),
              harness::escapeBytes(withoutCommand.consoleBytes + commandOutput));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ColorsTest,
    ::testing::Values(ColorsCase{"TerminalAnsi", Line::Terminal, false, true},
                      ColorsCase{"TerminalPlain", Line::Terminal, false, false},
                      ColorsCase{"PipesAnsi", Line::Pipes, false, true},
                      ColorsCase{"PipesPlain", Line::Pipes, false, false},
                      ColorsCase{"PipesWithTheDropFileAnsi", Line::Pipes, true, true},
                      ColorsCase{"Door32SocketAnsi", Line::Door32Socket, true, true},
                      ColorsCase{"Door32SocketPlain", Line::Door32Socket, true, false},
                      ColorsCase{"DeviceAndConsoleAnsi", Line::DeviceAndConsole, false, true},
                      ColorsCase{"DeviceAndConsolePlain", Line::DeviceAndConsole, false, false},
                      // The console shows no greeting but has had its
                      // colours set all the same.
                      ColorsCase{"DeviceAndConsoleWithoutTheEcho", Line::DeviceAndConsole, false,
                                 true, false}),
    [](const ::testing::TestParamInfo<ColorsCase>& info) { return info.param.name; });

// The caller gone ------------------------------------------------------------------

// A caller who has gone by the time the door greets is not kept waiting
// for: the door ends with 3 and the command never starts.
TEST_F(CommandAfterTest, CommandNeverStartsForACallerWhoHasGone) {
  struct Case {
    const char* name;
    Line line;
    bool dropFile;
  };
  for (const Case& c : {Case{"terminal hung up", Line::Terminal, false},
                        Case{"terminal hung up, with the drop file", Line::Terminal, true},
                        Case{"pipe's reader gone", Line::Pipes, false},
                        Case{"DOOR32.SYS socket closed", Line::Door32Socket, true}}) {
    SCOPED_TRACE(c.name);
    Host host(c.line, c.dropFile);
    host.hangUpCaller();
    const Started door = host.start(VOSKELT_DOOR_PATH, doorThenReport(host, "door.report"));
    EXPECT_TRUE(door.ending.exited && door.ending.exitStatus == exit_status::kCarrierLost)
        << ::testing::PrintToString(door);
    EXPECT_FALSE(fileExists("door.report"));
    EXPECT_EQ(door.errors, "");
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  }
}

// A command that cannot be started ------------------------------------------------

TEST_F(CommandAfterTest, CommandThatCannotStartIsToldToTheSysopAlone) {
  writeFile("NOT-A-PROGRAM", "plain text\n");
  ASSERT_EQ(::chmod("NOT-A-PROGRAM", 0644), 0);
  struct Case {
    std::vector<std::string> command;
    int status;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"voskelt-no-such-command", "x"},
       127,
       "voskelt: voskelt-no-such-command: cannot start the door's command: No such file or "
       "directory"},
      {{"./NOT-A-PROGRAM"},
       126,
       "voskelt: ./NOT-A-PROGRAM: cannot start the door's command: Permission denied"},
      {{"."}, 126, "voskelt: .: cannot start the door's command: Permission denied"},
      {{}, 127, "voskelt: cannot start the door's command: none follows \"--\""},
  };
  for (const bool dropFile : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(dropFile ? "drop file" : "configuration");
      SCOPED_TRACE(c.line);
      Host host(Line::Pipes, dropFile);
      std::vector<std::string> arguments =
          dropFile ? std::vector<std::string>{"--drop-file", "DOOR32.SYS", "CHESS"}
                   : std::vector<std::string>{"DOOR.CFG/CHESS"};
      arguments.emplace_back("--");
      arguments.insert(arguments.end(), c.command.begin(), c.command.end());
      const Started door = host.start(VOSKELT_DOOR_PATH, arguments);
      EXPECT_TRUE(door.ending.exited && door.ending.exitStatus == c.status)
          << ::testing::PrintToString(door);
      // The colours end before the line is closed, so before the command
      // is tried.
      EXPECT_EQ(door.callerBytes,
                greetingBytes(dropFile ? "John" : "JOHN", "CHESS", true) + kOwnColors);
      EXPECT_EQ(door.errors,
                c.line + (dropFile ? "; the door's drop file: DOOR32.SYS" : "") + "\n");
      EXPECT_FALSE(fileExists("VOSKELT.ERR"));
    }
  }
}

// With standard error's reader gone and SIGPIPE at its default, the line
// about the command has nowhere to go; the host still gets the status, not
// a death by SIGPIPE.
TEST_F(CommandAfterTest, CommandThatCannotStartEndsWithItsStatusThoughNoSysopReads) {
  for (const bool dropFile : {false, true}) {
    SCOPED_TRACE(dropFile ? "drop file" : "configuration");
    Host host(Line::Pipes, dropFile);
    host.sysopStopsReading();
    std::vector<std::string> arguments = doorWords(host);
    arguments.insert(arguments.end(), {"--", "voskelt-no-such-command"});
    const Started door = host.start(VOSKELT_DOOR_PATH, arguments);
    EXPECT_TRUE(door.ending.exited && door.ending.exitStatus == 127)
        << ::testing::PrintToString(door);
    // The colours end before the line is closed, so before the command is
    // tried.
    EXPECT_EQ(door.callerBytes,
              greetingBytes(dropFile ? "John" : "JOHN", "CHESS", true) + kOwnColors);
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  }
}

}  // namespace
}  // namespace voskelt::test
