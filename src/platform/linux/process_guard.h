#pragma once

#include <string>

namespace voskelt {

// Readies the process for whatever the host hands it, before anything is
// opened: standard descriptors 0-2 open, the signals that would stop or
// kill the door half-way ignored, no core file or memory reads by others.
// What it changes is kept, for the command that may follow the door.
void guardProcess();

// Why the command after the door could not take the process over, and the
// exit status a shell gives for it.
struct CommandNotStarted {
  int exitStatus;  // 127: not found; 126: found, not started
  std::string reason;
};

// Replaces the process with `command` (searched on PATH, null-terminated
// as main's argv is), which gets the process as the host started it: the
// signal dispositions and mask, standard descriptors the host left closed
// closed again, no interval timer. Returns only when the command cannot be
// started, with the process guarded again.
CommandNotStarted replaceProcessWith(char* const command[]);

}  // namespace voskelt
