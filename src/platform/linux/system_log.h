#pragma once

#include <string_view>

namespace voskelt {

// One line to the system log (syslog(3): identity "voskelt", facility user,
// priority err). Without a system log the line is dropped at once: nothing
// falls back to the console, which may be a serial line.
void writeToSystemLog(std::string_view line);

}  // namespace voskelt
