/*
 * Builds the Linux platform objects, hands them to one `Door` and runs it once, in the form the
 * arguments choose. A lone help or version request is answered before any of them is built. The
 * words up to a lone "--" are the door's; those after it are a command that takes over the process
 * if the run's status allows it.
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
#include "platform/linux/sysop_log_file.h"
#include "platform/linux/system_log.h"
#include "state/door.h"
#include "state/program_info.h"

namespace {

// The arguments from `first` up to `end`, joined by single blanks.
std::string joinedArguments(char** argv, int first, int end) {
  std::string joined;
  for (int i = first; i < end; ++i) {
    if (i > first) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

// The first lone "--" from `first` on, which ends the door's own words and
// starts the command that follows the door; argc when there is none.
int commandSeparator(int argc, char** argv, int first) {
  // Only the first "--" counts, so a later one reaches the command as an argument. For `voskelt
  // DOOR.CFG/CHESS -- ./chess` the result is 2.
  for (int i = first; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--") return i;
  }
  return argc;
}

}  // namespace

int main(int argc, char** argv) {
  voskelt::guardProcess();

  if (const auto info = voskelt::programInfoText(joinedArguments(argv, 1, argc))) {
    return voskelt::showProgramInfo(*info);
  }
  // The drop file's path may hold blanks and slashes: it stays one argument.
  const bool withDropFile = argc >= 2 && std::string_view(argv[1]) == "--drop-file";
  // The search starts behind PATH, at 3, so a PATH of "--" is not taken for the separator. With
  // `--drop-file` alone, argc is 2, the search finds nothing and the door name is empty.
  const int separator = commandSeparator(argc, argv, withDropFile ? 3 : 1);

  voskelt::PortMapping ports;
  voskelt::LinuxHandedLine handedLine(ports);
  voskelt::LinuxSerialChannel serial(voskelt::kernelTtyDriver(), STDOUT_FILENO, ports);
  voskelt::LinuxModemRegisters modem(voskelt::kernelTtyDriver(), STDOUT_FILENO, ports);
  modem.shareLinesOf(serial);
  voskelt::LinuxLocalConsole console(STDOUT_FILENO,
                                     voskelt::LinuxLocalConsole::optionsForStandardOutput());
  console.giveWayTo(serial);
  voskelt::LinuxEnvironment environment;
  voskelt::LinuxClock clock;
  voskelt::LinuxFileSystem files;
  voskelt::LinuxSysopDiagnostics diagnostics(STDERR_FILENO, STDOUT_FILENO, ports,
                                             voskelt::writeToSystemLog, voskelt::sysopLogFile());
  voskelt::Door door({serial, modem, console, environment, clock, files, diagnostics, handedLine});
  // A trailing "--" still counts as `Command`, though no word follows it.
  const voskelt::AfterRun after =
      separator == argc ? voskelt::AfterRun::Host : voskelt::AfterRun::Command;
  const int status = withDropFile ? door.runWithDropFile(argc >= 3 ? argv[2] : "",
                                                         joinedArguments(argv, 3, separator), after)
                                  : door.run(joinedArguments(argv, 1, separator), after);
  if (after == voskelt::AfterRun::Host || !voskelt::commandFollows(status)) return status;
  // The exec skips the console's destructor.
  console.finish();
  // `argv[argc]` is null, so the tail of `argv` is already the null-terminated list an exec needs.
  char* const* command = argv + separator + 1;
  // Coming back from this call means the command did not start.
  const voskelt::CommandNotStarted failure = voskelt::replaceProcessWith(command);
  // `command[0]` is null when "--" was the last word.
  door.reportCommandNotStarted(command[0] == nullptr ? "" : command[0], failure.reason);
  return failure.exitStatus;
}
