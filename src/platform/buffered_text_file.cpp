/*
 * Turns the blocks that fill delivers into items and lines, byte by byte. ensureByte must succeed
 * before each peek, since it refills a used-up buffer. The end of the file and a failed fill are
 * both remembered, so later reads fail too. taken_ counts the bytes of one read, skipped ones
 * included.
 */
#include "platform/buffered_text_file.h"

namespace voskelt {

namespace {
constexpr char kCtrlZ = 26;

bool isLineEnd(char byte) { return byte == '\r' || byte == '\n'; }
bool endsItem(char byte) { return byte == ',' || isLineEnd(byte); }
}  // namespace

bool BufferedTextFile::ensureByte() {
  if (atEnd_ || error_ != error::kNone) return false;
  if (position_ == length_) {
    std::size_t got = 0;
    error_ = fill(buffer_.data(), buffer_.size(), got);
    position_ = 0;
    length_ = error_ == error::kNone ? got : 0;
    if (length_ == 0) {
      atEnd_ = true;
      return false;
    }
  }
  if (peek() == kCtrlZ) {
    atEnd_ = true;
    return false;
  }
  return true;
}

void BufferedTextFile::consumeLineEnd() {
  if (!ensureByte() || !isLineEnd(peek())) return;
  const bool carriageReturn = peek() == '\r';
  advance();
  // The LF may stand in the next block, so ensureByte runs again after the CR.
  if (carriageReturn && ensureByte() && peek() == '\n') advance();
}

template <typename Stop>
ErrorNumber BufferedTextFile::takeUntil(Stop stops, std::string* into) {
  while (ensureByte() && !stops(peek())) {
    // Tested before the byte is taken: 4096 bytes pass, and one more fails unless it is a stop.
    if (taken_ >= kMaxTextLength) {
      failureReason_ = "longer than " + std::to_string(kMaxTextLength) + " bytes";
      return error::kLineTooLong;
    }
    if (into != nullptr) into->push_back(peek());
    advance();
  }
  return error_;
}

ErrorNumber BufferedTextFile::endOfFileError() {
  if (error_ != error::kNone) return error_;
  failureReason_ = "the file ends before it";
  return error::kReadPastEnd;
}

ErrorNumber BufferedTextFile::readLine(std::string& line) {
  line.clear();
  taken_ = 0;
  // Tells the end of the file from an empty line, which succeeds with no text.
  if (!ensureByte()) return endOfFileError();
  if (const ErrorNumber failed = takeUntil(isLineEnd, &line)) return failed;
  consumeLineEnd();
  return error_;
}

ErrorNumber BufferedTextFile::readItem(std::string& item) {
  item.clear();
  taken_ = 0;
  const auto notBlank = [](char byte) { return byte != ' ' && byte != '\t'; };
  if (const ErrorNumber failed = takeUntil(notBlank, nullptr)) return failed;
  if (!ensureByte()) return endOfFileError();

  // From "a,b"x,c this read gives a,b and the next one c; an unclosed quote ends at the line end.
  if (peek() == '"') {
    advance();
    const auto endsQuoted = [](char byte) { return byte == '"' || isLineEnd(byte); };
    if (const ErrorNumber failed = takeUntil(endsQuoted, &item)) return failed;
    // What stands between the closing quote and the item's end is dropped.
    if (const ErrorNumber failed = takeUntil(endsItem, nullptr)) return failed;
  } else if (const ErrorNumber failed = takeUntil(endsItem, &item)) {
    return failed;
  }

  // Takes a single separator, so a,,b gives an empty item between a and b.
  if (ensureByte() && peek() == ',') {
    advance();
  } else {
    consumeLineEnd();
  }
  return error_;
}

}  // namespace voskelt
