#include "caller_session.h"

#include <termios.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "harness/environment.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/port_mapping.h"

namespace voskelt::caller {

namespace {

std::optional<LineSettings> decode(const std::optional<kernel::LineSettings>& line) {
  if (!line) return std::nullopt;
  const std::uint32_t flags = line->controlFlags;
  LineSettings settings;
  settings.rate = line->outputRate;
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

}  // namespace

SessionResult runSession(const SessionOptions& options) {
  SessionResult result;
  harness::PseudoTerminal line;
  result.linePath = line.slavePath();
  setUpLikeAHostPort(line.master());

  harness::Launch launch;
  launch.program = options.program;
  launch.arguments = options.arguments;
  launch.workingDirectory = options.workingDirectory;
  const bool standardIo = options.host != Host::SerialCaller;
  std::string device = result.linePath;
  if (options.host == Host::StandardIo) device = kStandardOutputDevice;
  if (options.host == Host::DropFile) device = harness::missingComPath(options.comPort);
  launch.environment = harness::programEnvironment(options.environment, options.comPort, device);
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
  const harness::Ending ending =
      child.collect(sources, std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(options.timeoutMilliseconds));
  result.exitStatus = ending.status();
  result.timedOut = ending.timedOut;

  // The master is still open, so the settings are still those the program
  // left; they reset only when the last side closes.
  result.settings = decode(kernel::lineSettings(line.master()));
  return result;
}

std::string describeSettings(const LineSettings& settings) {
  const auto onOff = [](bool on) { return on ? "on" : "off"; };
  return std::to_string(settings.rate) + " bps, " + std::to_string(settings.dataBits) +
         " data bits, parity " + settings.parity + ", " + std::to_string(settings.stopBits) +
         (settings.stopBits == 1 ? " stop bit" : " stop bits") + ", CLOCAL " +
         onOff(settings.clocal) + ", HUPCL " + onOff(settings.hupcl) + ", CRTSCTS " +
         onOff(settings.crtscts) + (settings.raw ? ", raw" : ", cooked");
}

}  // namespace voskelt::caller
