#include "caller_session.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "harness/environment.h"
#include "harness/loopback.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/port_mapping.h"

namespace voskelt::caller {

namespace {

// What the program wrote until it ended, or until the session's time limit.
void collectUntilTheLimit(harness::Child& child, const std::vector<harness::Source>& sources,
                          const SessionOptions& options, SessionResult& result) {
  // The limit counts from here, after the start. A program killed by SIGKILL at the limit gets
  // exit status 128 + 9 = 137.
  const harness::Ending ending =
      child.collect(sources, std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(options.timeoutMilliseconds));
  result.exitStatus = ending.status();
  result.timedOut = ending.timedOut;
}

std::optional<LineSettings> decode(const std::optional<kernel::LineSettings>& line) {
  if (!line) return std::nullopt;
  const std::uint32_t flags = line->controlFlags;
  LineSettings settings;
  settings.rate = line->outputRate;
  // CSIZE is a field of several bits, so it is compared as a whole; what remains for the default
  // is CS8.
  switch (flags & CSIZE) {
    case CS5:
      settings.dataBits = 5;
      break;
    case CS6:
      settings.dataBits = 6;
      break;
    case CS7:
      settings.dataBits = 7;
      break;
    default:
      settings.dataBits = 8;
      break;
  }
  if ((flags & PARENB) == 0) {
    settings.parity = 'N';
  } else if ((flags & CMSPAR) != 0) {
    settings.parity = (flags & PARODD) != 0 ? 'M' : 'S';
  } else {
    settings.parity = (flags & PARODD) != 0 ? 'O' : 'E';
  }
  settings.stopBits = (flags & CSTOPB) != 0 ? 2 : 1;
  settings.clocal = (flags & CLOCAL) != 0;
  settings.hupcl = (flags & HUPCL) != 0;
  settings.crtscts = (flags & CRTSCTS) != 0;
  // One of these flags left on is enough to count as cooked.
  settings.raw =
      (line->localFlags & (ICANON | ECHO | ISIG)) == 0 && (line->outputFlags & OPOST) == 0;
  return settings;
}

// A host's port may start with HUPCL and CRTSCTS on; a pseudo-terminal
// starts with both off, so the settings shown afterwards would prove
// nothing about the door. Set through the master, which shares the slave's
// settings.
void setUpLikeAHostPort(int master) {
  termios settings{};
  if (::tcgetattr(master, &settings) == 0) {
    settings.c_cflag |= HUPCL | CRTSCTS;
    if (::tcsetattr(master, TCSANOW, &settings) == 0) return;
  }
  throw std::system_error(errno, std::generic_category(), "the settings of the line");
}

// Reads errno, so nothing that could change it may run between the failed call and this one.
[[noreturn]] void throwFailure(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A directory of the session's own, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "voskelt-caller-XXXXXX");
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and holds
    // the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throwFailure("a directory for the drop file");
    path_ = pattern;
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The DOOR32.SYS with its line 2 naming `handle`, each line end kept.
std::string withHandle(const std::string& path, int handle) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throwFailure(path.c_str());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t first = text.find('\n');
  if (first == std::string::npos) {
    throw std::system_error(EINVAL, std::generic_category(), path + " has no line 2");
  }
  std::size_t end = text.find_first_of("\r\n", first + 1);
  if (end == std::string::npos) end = text.size();
  return text.substr(0, first + 1) + std::to_string(handle) + text.substr(end);
}

// What VOSKELT_COM<n> of the chosen port names: the session's pseudo-terminal,
// the door's standard output, or, for the drop-file form that never uses it,
// a missing path.
std::string portDevice(const SessionOptions& options, const std::string& pseudoTerminal) {
  if (options.host == Host::StandardIo) return std::string(kStandardOutputDevice);
  if (options.host == Host::DropFile) return harness::missingComPath(options.comPort);
  return pseudoTerminal;
}

SessionResult runSocketSession(const SessionOptions& options) {
  SessionResult result;
  harness::Connection connection = harness::connectOverLoopback();
  result.linePath = connection.name;
  const ScratchDirectory scratch;
  const std::filesystem::path dropFile = scratch.path() / "DOOR32.SYS";
  std::ofstream(dropFile, std::ios::binary) << withHandle(options.door32Sys, kHandedSocket);

  harness::Launch launch;
  launch.program = options.program;
  launch.arguments = {"--drop-file", dropFile.string()};
  launch.arguments.insert(launch.arguments.end(), options.arguments.begin(),
                          options.arguments.end());
  launch.workingDirectory = options.workingDirectory;
  launch.environment =
      harness::programEnvironment(options.environment, 1, harness::missingComPath(1));
  const harness::Fd null = harness::openNull();
  launch.input = launch.output = null.get();
  launch.handed = {{connection.door.get(), kHandedSocket}};
  std::vector<harness::Source> sources = {{connection.caller.get(), &result.lineBytes}};
  harness::Pipe err;
  if (options.captureConsole) {
    harness::openPipe(err);
    launch.errors = err.writeEnd.get();
    sources.push_back({err.readEnd.get(), &result.errors});
  }
  harness::Child child(launch);
  // The door's is the last copy of the connection: its end closes with it.
  connection.door.reset();
  err.writeEnd.reset();
  collectUntilTheLimit(child, sources, options, result);
  return result;
}

}  // namespace

SessionResult runSession(const SessionOptions& options) {
  if (options.host == Host::Socket) return runSocketSession(options);
  SessionResult result;
  harness::PseudoTerminal line;
  result.linePath = line.slavePath();
  setUpLikeAHostPort(line.master());

  harness::Launch launch;
  launch.program = options.program;
  launch.arguments = options.arguments;
  launch.workingDirectory = options.workingDirectory;
  const bool standardIo = options.host != Host::SerialCaller;
  launch.environment = harness::programEnvironment(options.environment, options.comPort,
                                                   portDevice(options, result.linePath));
  std::vector<harness::Source> sources = {{line.master(), &result.lineBytes}};
  harness::Pipe out;
  harness::Pipe err;
  if (standardIo) {
    // Held open by the session too, so that the settings the program left
    // can still be read once it has ended.
    const int terminal = line.holdSlave(harness::PseudoTerminal::SlaveMode::AsMade);
    launch.input = terminal;
    launch.output = terminal;
    launch.errors = terminal;
    launch.controllingTerminal = true;
  } else if (options.captureConsole) {
    harness::openPipe(out);
    harness::openPipe(err);
    launch.output = out.writeEnd.get();
    launch.errors = err.writeEnd.get();
    sources.push_back({out.readEnd.get(), &result.console});
    sources.push_back({err.readEnd.get(), &result.errors});
  }

  harness::Child child(launch);
  out.writeEnd.reset();
  err.writeEnd.reset();
  collectUntilTheLimit(child, sources, options, result);

  // The master is still open, so the settings are still those the program
  // left; they reset only when the last side closes.
  result.settings = decode(kernel::lineSettings(line.master()));
  return result;
}

// The chain starts from a std::string, so the parity character is appended as text, not added as a
// number.
std::string describeSettings(const LineSettings& settings) {
  const auto onOff = [](bool on) { return on ? "on" : "off"; };
  return std::to_string(settings.rate) + " bps, " + std::to_string(settings.dataBits) +
         " data bits, parity " + settings.parity + ", " + std::to_string(settings.stopBits) +
         (settings.stopBits == 1 ? " stop bit" : " stop bits") + ", CLOCAL " +
         onOff(settings.clocal) + ", HUPCL " + onOff(settings.hupcl) + ", CRTSCTS " +
         onOff(settings.crtscts) + (settings.raw ? ", raw" : ", cooked");
}

}  // namespace voskelt::caller
