#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace voskelt {

class LinuxFileSystem : public FileSystem {
 public:
  [[nodiscard]] ErrorNumber openText(const std::string& path,
                                     std::unique_ptr<TextFile>& file) override;
  [[nodiscard]] ErrorNumber readCallerFile(const std::string& path, std::string& bytes) override;
  [[nodiscard]] ErrorNumber openBinary(const std::string& path,
                                       std::unique_ptr<BinaryFile>& file) override;
  [[nodiscard]] bool isDirectory(const std::string& path) override;
  [[nodiscard]] ErrorNumber readDirectory(const std::string& path,
                                          std::vector<DirectoryEntry>& entries) override;
  [[nodiscard]] ErrorNumber appendLine(const std::string& path, std::string_view line) override;
  [[nodiscard]] std::string failureReason() const override { return failureReason_; }
  [[nodiscard]] std::string currentDirectory() override;
  [[nodiscard]] bool couldAppend(const std::string& path) override;
  [[nodiscard]] std::string userName() override;

 private:
  std::string failureReason_;
};

// Why the user the door runs as could not append to `path` (creating it),
// found without opening it; empty when it could.
std::string appendRefusal(const std::string& path);

// The door's number for a failed file operation's errno.
ErrorNumber fileErrorNumber(int errnoValue);

// Takes back the last `written` bytes appended through `fd`, unless the file
// has grown past them since (another node's line): never cut what is not
// one's own.
void cutBackAppend(int fd, std::size_t written);

}  // namespace voskelt
