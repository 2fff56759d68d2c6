#pragma once

#include "platform/files.h"

namespace voskelt {

class LinuxFileSystem : public FileSystem {
 public:
  [[nodiscard]] ErrorNumber openText(const std::string& path,
                                     std::unique_ptr<TextFile>& file) override;
  [[nodiscard]] ErrorNumber readFirstRecord(const std::string& path, Record& record) override;
  [[nodiscard]] ErrorNumber appendLine(const std::string& path, std::string_view line) override;
};

// The door's number for a failed file operation's errno.
ErrorNumber fileErrorNumber(int errnoValue);

}  // namespace voskelt
