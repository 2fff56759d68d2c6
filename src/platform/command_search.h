#pragma once

#include <string>

namespace voskelt {

// What became of the search for the command after "--", made as the exec
// that would start it searches, without starting anything.
struct CommandSearch {
  std::string name;   // as the command line gives it; empty when none follows "--"
  std::string found;  // the file that would be started; empty when none
  // 0 when it would start; else the status a shell gives: 127 not found,
  // 126 found but not startable.
  int notStartedStatus = 0;
  std::string reason;  // why it would not start
};

}  // namespace voskelt
