#include "platform/linux/command_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace voskelt {

namespace {

// 0 when an exec of `path` would start it, else the errno the exec would
// fail with. A file the kernel cannot run as a program still starts:
// execvp hands it to /bin/sh.
int execFailure(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EACCES;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return errno;
  struct statvfs mount {};
  if (::statvfs(path.c_str(), &mount) == 0 && (mount.f_flag & ST_NOEXEC) != 0) return EACCES;
  return 0;
}

// The errors with which execvp goes on to the next directory of PATH.
bool triesTheNext(int failure) {
  return failure == EACCES || failure == ENOENT || failure == ENOTDIR || failure == ESTALE ||
         failure == ENODEV || failure == ETIMEDOUT;
}

CommandSearch notStarted(CommandSearch search, int failure) {
  search.notStartedStatus = failure == ENOENT ? 127 : 126;
  search.reason = std::strerror(failure);
  return search;
}

}  // namespace

CommandSearch searchCommand(char* const command[]) {
  CommandSearch search;
  if (command[0] == nullptr) {
    search.notStartedStatus = 127;
    search.reason = "none follows \"--\"";
    return search;
  }
  search.name = command[0];
  if (search.name.empty()) return notStarted(search, ENOENT);
  if (search.name.find('/') != std::string::npos) {
    if (const int failure = execFailure(search.name)) return notStarted(search, failure);
    search.found = search.name;
    return search;
  }
  const char* variable = std::getenv("PATH");
  const std::string_view path = variable != nullptr ? variable : "/bin:/usr/bin";
  bool denied = false;
  for (std::size_t start = 0;;) {
    const std::size_t colon = path.find(':', start);
    const std::string_view directory = path.substr(start, colon - start);
    // An empty directory is the current one.
    std::string candidate(directory);
    if (!candidate.empty()) candidate += '/';
    candidate += search.name;
    const int failure = execFailure(candidate);
    if (failure == 0) {
      search.found = candidate;
      return search;
    }
    if (!triesTheNext(failure)) return notStarted(search, failure);
    denied = denied || failure == EACCES;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return notStarted(search, denied ? EACCES : ENOENT);
}

}  // namespace voskelt
