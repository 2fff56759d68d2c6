#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/linux_modem_registers.h"
#include "platform/linux_serial_channel.h"
#include "platform/posix_clock.h"
#include "platform/posix_environment.h"
#include "platform/posix_files.h"
#include "platform/terminal_console.h"
#include "state/door.h"

int main(int argc, char** argv) {
  // A hang-up or a closed reader must end the run through the exit
  // sequence and its log, not kill the door.
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);

  std::string commandText;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandText += ' ';
    commandText += argv[i];
  }

  voskelt::LinuxSerialChannel serial;
  voskelt::LinuxModemRegisters modem;
  voskelt::TerminalConsole console(STDOUT_FILENO,
                                   voskelt::TerminalConsole::optionsForStandardOutput());
  voskelt::PosixEnvironment environment;
  voskelt::PosixClock clock;
  voskelt::PosixFiles files;
  voskelt::Door door({serial, modem, console, environment, clock, files});
  return door.run(commandText);
}
