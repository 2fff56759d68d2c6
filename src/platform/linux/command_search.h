#pragma once

#include "platform/command_search.h"

namespace voskelt {

// Searches for `command` (null-terminated, as main's argv is) as execvp
// would, on PATH or "/bin:/usr/bin" without one, and finds whether the
// exec would start it, without starting anything.
CommandSearch searchCommand(char* const command[]);

}  // namespace voskelt
