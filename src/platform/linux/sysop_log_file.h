#pragma once

#include "platform/linux/sysop_diagnostics.h"

namespace voskelt {

// The sysop's last resort where neither standard error nor a system log can
// take a line (a host in a container, say): the file VOSKELT_SYSOP_LOG
// names, each line appended whole, dated and tagged as the system log's
// files show it, under the lock VOSKELT.ERR's appends take. Nothing when the
// variable is unset or empty.
LinuxSysopDiagnostics::SystemLog sysopLogFile();

// Whether that file would take a line now, found without writing to it.
SinkState sysopLogFileState();

}  // namespace voskelt
