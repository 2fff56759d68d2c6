#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/files.h"

namespace voskelt {

// The item and line rules, over any source of bytes read in blocks:
// - a line ends at CR LF, LF or CR; a Ctrl-Z byte ends the file;
// - blanks and tabs before an item are skipped; an item ends at a comma or a
//   line end; an item in double quotes may hold commas, and what follows its
//   closing quote up to the comma or line end is dropped;
// - an item or line longer than kMaxTextLength fails, so one endless line
//   cannot take the node's memory.
class BufferedTextFile : public TextFile {
 public:
  static constexpr std::size_t kMaxTextLength = 4096;

  [[nodiscard]] ErrorNumber readItem(std::string& item) override;
  [[nodiscard]] ErrorNumber readLine(std::string& line) override;
  [[nodiscard]] std::string failureReason() const override { return failureReason_; }

 protected:
  // Reads up to `capacity` bytes into `buffer`; `got` 0 means end of file.
  [[nodiscard]] virtual ErrorNumber fill(char* buffer, std::size_t capacity, std::size_t& got) = 0;
  // A failing fill gives its reason here.
  void setFailureReason(std::string reason) { failureReason_ = std::move(reason); }

 private:
  // Makes the next byte available; false at end of file or on an error,
  // which then stays in error_.
  bool ensureByte();
  [[nodiscard]] char peek() const { return buffer_[position_]; }
  void advance() {
    ++position_;
    ++taken_;
  }
  // Consumes CR LF, LF or CR when one stands next.
  void consumeLineEnd();
  // Consumes bytes up to the first one that `stops` (or the end), adding
  // them to `into` unless it is null; fails once a read has taken more than
  // kMaxTextLength bytes.
  template <typename Stop>
  ErrorNumber takeUntil(Stop stops, std::string* into);
  [[nodiscard]] ErrorNumber endOfFileError();

  std::array<char, 4096> buffer_{};
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  std::size_t taken_ = 0;
  bool atEnd_ = false;
  ErrorNumber error_ = error::kNone;
  std::string failureReason_;
};

}  // namespace voskelt
