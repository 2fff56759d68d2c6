#include "platform/linux/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/buffered_text_file.h"

namespace voskelt {

ErrorNumber fileErrorNumber(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
      return error::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return error::kPermissionDenied;
    case ENAMETOOLONG:
    case ELOOP:
      return error::kBadFileName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // a file-size limit
      return error::kDiskFull;
    default:
      return error::kPathAccess;
  }
}

namespace {

// Nanoseconds since the epoch hold dates up to 2262; a file stamped later
// (a host with a wild clock) counts as of that date, not as an overflow.
std::chrono::nanoseconds modifiedTime(const struct stat& info) {
  using Seconds = std::chrono::seconds;
  constexpr Seconds::rep kLatest =
      std::chrono::duration_cast<Seconds>(std::chrono::nanoseconds::max()).count() - 1;
  constexpr Seconds::rep kEarliest = -kLatest;
  const Seconds::rep seconds = std::clamp<Seconds::rep>(info.st_mtim.tv_sec, kEarliest, kLatest);
  return Seconds(seconds) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { static_cast<void>(close()); }
  [[nodiscard]] int get() const { return fd_; }
  // 0, or the errno of a failed close.
  int close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// The door's number for `errnoValue`, its words in `reason`.
ErrorNumber failedWith(int errnoValue, std::string& reason) {
  reason = std::strerror(errnoValue);
  return fileErrorNumber(errnoValue);
}

ErrorNumber notPlainFile(const struct stat& info, std::string& reason) {
  reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a plain file";
  return error::kPathAccess;
}

ErrorNumber unusablePath(const std::string& path, std::string& reason) {
  reason = unusablePathReason(path);
  return reason.empty() ? error::kNone : error::kBadFileName;
}

// Opens a data file for reading; only regular files are read. What is not
// one is refused before the open, so that a device named in a data file's
// place never sees an open and a close (a tty's would move its modem
// lines); O_NONBLOCK and the check after the open cover a file swapped in
// between.
ErrorNumber openDataFile(const std::string& path, int& fd, std::string& reason) {
  if (const ErrorNumber failed = unusablePath(path, reason)) return failed;
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return failedWith(errno, reason);
  if (!S_ISREG(named.st_mode)) return notPlainFile(named, reason);
  fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failedWith(errno, reason);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    static_cast<void>(::close(fd));
    fd = -1;
    return notPlainFile(info, reason);
  }
  return error::kNone;
}

// Reads until `length` bytes or end of file, continuing short reads.
ErrorNumber readFully(int fd, char* buffer, std::size_t length, std::size_t& got,
                      std::string& reason) {
  got = 0;
  while (got < length) {
    const ssize_t n = ::read(fd, buffer + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failedWith(errno, reason);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return error::kNone;
}

class LinuxTextFile : public BufferedTextFile {
 public:
  explicit LinuxTextFile(int fd) : descriptor_(fd) {}

 protected:
  ErrorNumber fill(char* buffer, std::size_t capacity, std::size_t& got) override {
    for (;;) {
      const ssize_t n = ::read(descriptor_.get(), buffer, capacity);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int readErrno = errno;
        setFailureReason(std::strerror(readErrno));
        return fileErrorNumber(readErrno);
      }
      got = static_cast<std::size_t>(n);
      return error::kNone;
    }
  }

 private:
  Descriptor descriptor_;
};

class LinuxBinaryFile : public BinaryFile {
 public:
  LinuxBinaryFile(int fd, std::uint64_t size) : descriptor_(fd), size_(size) {}

  [[nodiscard]] std::uint64_t size() const override { return size_; }

  ErrorNumber readAt(std::uint64_t offset, std::span<char> bytes, std::size_t& got) override {
    got = 0;
    // Past what an offset can say the file has nothing more.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return error::kNone;
    }
    while (got < bytes.size()) {
      const auto at = static_cast<off_t>(offset + got);
      if (at < 0) break;
      const ssize_t n = ::pread(descriptor_.get(), bytes.data() + got, bytes.size() - got, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failedWith(errno, failureReason_);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return error::kNone;
  }

  [[nodiscard]] std::string failureReason() const override { return failureReason_; }

 private:
  Descriptor descriptor_;
  std::uint64_t size_;
  std::string failureReason_;
};

constexpr std::chrono::milliseconds kLockWait{2000};
constexpr std::chrono::milliseconds kLockPollInterval{1};

// Other nodes' doors wait for the lock, so that no line of theirs comes
// between the pieces of a line or after a piece that is cut back. A lock
// held for longer than any append takes is not waited for, nor is one that
// the file system does not have: the line then goes in unlocked.
void lockForAppend(int fd) {
  using SteadyClock = std::chrono::steady_clock;
  std::optional<SteadyClock::time_point> deadline;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    if (!deadline) deadline = SteadyClock::now() + kLockWait;
    if (SteadyClock::now() >= *deadline) return;
    std::this_thread::sleep_for(kLockPollInterval);
  }
}

}  // namespace

ErrorNumber LinuxFileSystem::openText(const std::string& path, std::unique_ptr<TextFile>& file) {
  int fd = -1;
  if (const ErrorNumber failed = openDataFile(path, fd, failureReason_)) return failed;
  file = std::make_unique<LinuxTextFile>(fd);
  return error::kNone;
}

ErrorNumber LinuxFileSystem::readCallerFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = -1;
  if (const ErrorNumber failed = openDataFile(path, fd, failureReason_)) return failed;
  const Descriptor descriptor(fd);
  bytes.resize(kLongRecordLength);
  std::size_t got = 0;
  if (const ErrorNumber failed =
          readFully(descriptor.get(), bytes.data(), bytes.size(), got, failureReason_)) {
    bytes.clear();
    return failed;
  }
  bytes.resize(got);
  if (got < kLongRecordLength) return error::kNone;
  bytes.resize(kCallerFileLimit);
  std::string reason;
  if (readFully(descriptor.get(), bytes.data() + got, bytes.size() - got, got, reason) !=
      error::kNone) {
    got = 0;
  }
  bytes.resize(kLongRecordLength + got);
  return error::kNone;
}

ErrorNumber LinuxFileSystem::openBinary(const std::string& path,
                                        std::unique_ptr<BinaryFile>& file) {
  int fd = -1;
  if (const ErrorNumber failed = openDataFile(path, fd, failureReason_)) return failed;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int statErrno = errno;
    static_cast<void>(::close(fd));
    return failedWith(statErrno, failureReason_);
  }
  file = std::make_unique<LinuxBinaryFile>(fd, static_cast<std::uint64_t>(info.st_size));
  return error::kNone;
}

bool LinuxFileSystem::isDirectory(const std::string& path) {
  struct stat info {};
  return unusablePathReason(path).empty() && ::stat(path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

ErrorNumber LinuxFileSystem::readDirectory(const std::string& path,
                                           std::vector<DirectoryEntry>& entries) {
  entries.clear();
  if (const ErrorNumber failed = unusablePath(path, failureReason_)) return failed;
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return failedWith(errno, failureReason_);
  const int fd = ::dirfd(directory);
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    // The directory itself and its parent are no entries the host put there.
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      struct stat info {};
      const bool plain = ::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
      entries.push_back(
          {std::string(name), plain ? modifiedTime(info) : std::chrono::nanoseconds{}, plain});
    }
    errno = 0;
  }
  const int readErrno = errno;
  static_cast<void>(::closedir(directory));
  if (readErrno != 0) return failedWith(readErrno, failureReason_);
  return error::kNone;
}

void cutBackAppend(int fd, std::size_t written) {
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  struct stat info {};
  if (end < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != end) return;
  // Where the cut fails too the torn line stays; nothing is left to try.
  // (glibc's fortified ftruncate warns of a result dropped by a cast.)
  if (::ftruncate(fd, end - static_cast<off_t>(written)) != 0) return;
}

ErrorNumber LinuxFileSystem::appendLine(const std::string& path, std::string_view line) {
  if (const ErrorNumber failed = unusablePath(path, failureReason_)) return failed;
  Descriptor descriptor(::open(
      path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644));
  if (descriptor.get() < 0) return failedWith(errno, failureReason_);
  lockForAppend(descriptor.get());
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(descriptor.get(), line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int writeErrno = errno;
      // A torn line would have the next one glued to it.
      if (written > 0) cutBackAppend(descriptor.get(), written);
      return failedWith(writeErrno, failureReason_);
    }
    written += static_cast<std::size_t>(n);
  }
  // A late write error of the file system shows only at close.
  if (const int closeErrno = descriptor.close()) return failedWith(closeErrno, failureReason_);
  return error::kNone;
}

std::string appendRefusal(const std::string& path) {
  if (const std::string_view unusable = unusablePathReason(path); !unusable.empty()) {
    return std::string(unusable);
  }
  // As the effective user, who opens the file, not the real one.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return "not a plain file";
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return {};
  }
  if (errno != ENOENT) return std::strerror(errno);
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return std::strerror(errno);
  }
  return {};
}

std::string LinuxFileSystem::currentDirectory() {
  std::string path(4096, '\0');
  if (::getcwd(path.data(), path.size()) == nullptr)
    return std::string("unknown: ") + std::strerror(errno);
  path.resize(std::strlen(path.c_str()));
  return path;
}

bool LinuxFileSystem::couldAppend(const std::string& path) {
  failureReason_ = appendRefusal(path);
  return failureReason_.empty();
}

// From /etc/passwd itself: the name service's calls cannot be linked into
// the static door.
std::string LinuxFileSystem::userName() {
  const std::string uid = std::to_string(::geteuid());
  std::ifstream users("/etc/passwd");
  for (std::string entry; std::getline(users, entry);) {
    // name:password:uid:...
    const std::size_t nameEnd = entry.find(':');
    if (nameEnd == std::string::npos) continue;
    const std::size_t uidStart = entry.find(':', nameEnd + 1);
    if (uidStart == std::string::npos) continue;
    const std::size_t uidEnd = entry.find(':', uidStart + 1);
    if (entry.substr(uidStart + 1, uidEnd - uidStart - 1) == uid) {
      return entry.substr(0, nameEnd) + " (" + uid + ")";
    }
  }
  return "user " + uid + ", whom /etc/passwd does not name";
}

}  // namespace voskelt
