/*
 * Turns the path held in an environment variable into a sink for the sysop's lines and,
 * separately, tells whether that path could be appended to now; each function reads the variable
 * afresh.
 */
#include "platform/linux/sysop_log_file.h"

#include <cstdlib>
#include <string>

#include "platform/linux/files.h"
#include "platform/linux/system_log.h"

namespace voskelt {

namespace {
constexpr const char* kVariable = "VOSKELT_SYSOP_LOG";
}  // namespace

LinuxSysopDiagnostics::SystemLog sysopLogFile() {
  const char* path = std::getenv(kVariable);
  if (path == nullptr || *path == '\0') return {};
  // The lambda outlives this call and keeps its own copy of the path, since a later change to the
  // environment may invalidate getenv's pointer.
  return [path = std::string(path)](std::string_view line) {
    LinuxFileSystem files;
    return files.appendLine(path, taggedLine(line) + "\n") == error::kNone;
  };
}

SinkState sysopLogFileState() {
  const char* path = std::getenv(kVariable);
  if (path == nullptr || *path == '\0') return {false, std::string(kVariable) + " is not set"};
  const std::string refusal = appendRefusal(path);
  if (!refusal.empty()) {
    return {false,
            std::string(kVariable) + "'s " + path + ", which cannot be appended: " + refusal};
  }
  return {true, std::string("the file ") + kVariable + " names, " + path};
}

}  // namespace voskelt
