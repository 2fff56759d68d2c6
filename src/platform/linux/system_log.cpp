#include "platform/linux/system_log.h"

#include <syslog.h>

namespace voskelt {

void writeToSystemLog(std::string_view line) {
  // Connected at the first line only, so a run that reports nothing never
  // reaches /dev/log.
  ::openlog("voskelt", 0, LOG_USER);
  ::syslog(LOG_ERR, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace voskelt
