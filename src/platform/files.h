#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_numbers.h"

namespace voskelt {

// A text file read by items and whole lines; destroying it closes it.
class TextFile {
 public:
  virtual ~TextFile() = default;

  // The next item: it ends at a comma or a line end, neither of which
  // belongs to it.
  [[nodiscard]] virtual ErrorNumber readItem(std::string& item) = 0;
  // The next whole line, without its line end.
  [[nodiscard]] virtual ErrorNumber readLine(std::string& line) = 0;
  // Why the last read that failed did, for the sysop ("Input/output error").
  [[nodiscard]] virtual std::string failureReason() const = 0;
};

// `length` bytes of a file from `offset`.
struct ByteRange {
  std::uint64_t offset;
  std::size_t length;
};

// A binary file read at chosen offsets, never as a whole, so that what
// lies between them never enters the door's memory; destroying it closes it.
class BinaryFile {
 public:
  virtual ~BinaryFile() = default;

  // Its length when it was opened.
  [[nodiscard]] virtual std::uint64_t size() const = 0;
  // Reads bytes.size() bytes from `offset` into `bytes`; `got` is how many
  // came, fewer where the file ends first.
  [[nodiscard]] virtual ErrorNumber readAt(std::uint64_t offset, std::span<char> bytes,
                                           std::size_t& got) = 0;
  // Why the last read that failed did, for the sysop.
  [[nodiscard]] virtual std::string failureReason() const = 0;
};

inline constexpr std::size_t kRecordLength = 128;
using Record = std::array<char, kRecordLength>;
// Newer hosts write one record longer than 128 bytes (144 and 148 seen)
// with a field at offset 128; the door reads that far past record 1.
inline constexpr std::size_t kLongRecordLength = 148;
// How much of a caller file is read: a DOOR.SYS's first 31 lines fit many
// times over.
inline constexpr std::size_t kCallerFileLimit = 8192;

// One entry of a directory, by its name within it.
struct DirectoryEntry {
  std::string name;
  std::chrono::nanoseconds modified{};  // since the epoch
  bool isPlainFile = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  [[nodiscard]] virtual ErrorNumber openText(const std::string& path,
                                             std::unique_ptr<TextFile>& file) = 0;
  // Opens the caller file, reads it up to kCallerFileLimit bytes (fewer
  // when it ends first), closes it. A read that fails once the first
  // kLongRecordLength bytes are in ends the file there: a record needs no
  // more.
  [[nodiscard]] virtual ErrorNumber readCallerFile(const std::string& path, std::string& bytes) = 0;
  // Opens a plain file for reads at chosen offsets.
  [[nodiscard]] virtual ErrorNumber openBinary(const std::string& path,
                                               std::unique_ptr<BinaryFile>& file) = 0;
  // Whether `path` names a directory; false for anything else, a missing
  // path too.
  [[nodiscard]] virtual bool isDirectory(const std::string& path) = 0;
  // The entries of the directory at `path`, in no order, without "." and "..".
  [[nodiscard]] virtual ErrorNumber readDirectory(const std::string& path,
                                                  std::vector<DirectoryEntry>& entries) = 0;
  // Opens for appending (creating the file), writes the line as given, closes.
  [[nodiscard]] virtual ErrorNumber appendLine(const std::string& path, std::string_view line) = 0;
  // Why the last call that failed did, in the system's words for the sysop
  // ("No such file or directory").
  [[nodiscard]] virtual std::string failureReason() const = 0;

  // For voskelt --check, which changes no file. The directory relative
  // paths start from.
  [[nodiscard]] virtual std::string currentDirectory() = 0;
  // Whether appendLine could append to `path` (creating it) as the user the
  // door runs as, found without opening it; failureReason() says why not.
  [[nodiscard]] virtual bool couldAppend(const std::string& path) = 0;
  // That user, as the sysop would name it: "nobody (65534)".
  [[nodiscard]] virtual std::string userName() = 0;
};

// Why a path cannot name a file at all; empty for a usable one.
std::string_view unusablePathReason(std::string_view path);

}  // namespace voskelt
