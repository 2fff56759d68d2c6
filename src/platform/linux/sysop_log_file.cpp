#include "platform/linux/sysop_log_file.h"

#include <cstdlib>
#include <string>

#include "platform/linux/files.h"
#include "platform/linux/system_log.h"

namespace voskelt {

LinuxSysopDiagnostics::SystemLog sysopLogFile() {
  const char* path = std::getenv("VOSKELT_SYSOP_LOG");
  if (path == nullptr || *path == '\0') return {};
  return [path = std::string(path)](std::string_view line) {
    LinuxFileSystem files;
    return files.appendLine(path, taggedLine(line) + "\n") == error::kNone;
  };
}

}  // namespace voskelt
