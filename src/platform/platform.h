#pragma once

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/handed_line.h"
#include "platform/local_console.h"
#include "platform/modem_registers.h"
#include "platform/serial_channel.h"
#include "platform/sysop_diagnostics.h"

namespace voskelt {

// The services a run needs from outside its own memory.
struct Platform {
  SerialChannel& serial;
  ModemRegisters& modem;
  LocalConsole& console;
  Environment& environment;
  Clock& clock;
  FileSystem& files;
  SysopDiagnostics& diagnostics;
  HandedLine& handedLine;
};

}  // namespace voskelt
