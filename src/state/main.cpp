#include <unistd.h>

#include <string>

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

int main(int argc, char** argv) {
  voskelt::guardProcess();

  std::string commandText;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandText += ' ';
    commandText += argv[i];
  }
  if (const auto info = voskelt::programInfoText(commandText)) {
    return voskelt::showProgramInfo(*info);
  }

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
  return door.run(commandText);
}
