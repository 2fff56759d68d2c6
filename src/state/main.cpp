/*
 * Builds the Linux platform parts, runs one Door on them and returns its exit status. The process
 * guard comes first, and help and version are answered before any part is built. The handed line,
 * the serial channel, the modem registers and the diagnostics are all given the same PortMapping,
 * so they work from one view of the ports.
 */
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/linux/clock.h"
#include "platform/linux/environment.h"
#include "platform/linux/files.h"
#include "platform/linux/handed_line.h"
#include "platform/linux/local_console.h"
#include "platform/linux/modem_registers.h"
#include "platform/linux/process_guard.h"
#include "platform/linux/serial_channel.h"
#include "platform/linux/sysop_diagnostics.h"
#include "state/door.h"
#include "state/program_info.h"

namespace {

// The arguments from `first` on, joined by single blanks.
std::string joinedArguments(int argc, char** argv, int first) {
  std::string joined;
  for (int i = first; i < argc; ++i) {
    if (i > first) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

}  // namespace

int main(int argc, char** argv) {
  voskelt::guardProcess();

  // The blanks between arguments come back as single ones: `NODE1.CFG/MY CHESS` arrives as two
  // arguments and still gives the door name "MY CHESS".
  const std::string commandText = joinedArguments(argc, argv, 1);
  if (const auto info = voskelt::programInfoText(commandText)) {
    return voskelt::showProgramInfo(*info);
  }
  // The drop file's path may hold blanks and slashes: it stays one argument.
  const bool withDropFile = argc >= 2 && std::string_view(argv[1]) == "--drop-file";

  // Locals are destroyed in reverse order: `ports` outlives the parts built with it, and they
  // outlive `door`, whose state refers to `serial`.
  voskelt::PortMapping ports;
  voskelt::LinuxHandedLine handedLine(ports);
  voskelt::LinuxSerialChannel serial(voskelt::kernelTtyDriver(), STDOUT_FILENO, ports);
  voskelt::LinuxModemRegisters modem(voskelt::kernelTtyDriver(), STDOUT_FILENO, ports);
  voskelt::LinuxLocalConsole console(STDOUT_FILENO,
                                     voskelt::LinuxLocalConsole::optionsForStandardOutput());
  console.giveWayTo(serial);
  voskelt::LinuxEnvironment environment;
  voskelt::LinuxClock clock;
  voskelt::LinuxFileSystem files;
  voskelt::LinuxSysopDiagnostics diagnostics(STDERR_FILENO, STDOUT_FILENO, ports);
  voskelt::Door door({serial, modem, console, environment, clock, files, diagnostics, handedLine});
  if (withDropFile) {
    // A missing path or door name is passed on as empty text; the run still starts.
    return door.runWithDropFile(argc >= 3 ? argv[2] : "", joinedArguments(argc, argv, 3));
  }
  return door.run(commandText);
}
