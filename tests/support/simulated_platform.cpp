/*
 * Stands in for the serial line, modem ports, console, environment, files and handed-over line
 * with objects held in memory. A test sets results, scripts and failing offsets beforehand, the
 * code under test makes its calls, and the test then reads the recorded events, accesses and
 * texts. File calls share one table of entries: the opening calls pass through openForReading, and
 * readers work on a copy of the bytes taken at opening. Failures of file calls leave their wording
 * in failureReason_.
 */
#include "support/simulated_platform.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/buffered_text_file.h"

namespace voskelt::sim {

// Joins what was written successfully, in order. If "AB" succeeds, "CD" fails and "E" succeeds,
// the result is "ABE"; the failed text stays visible in `events` alone.
std::string SimulatedSerial::received() const {
  std::string bytes;
  for (const SerialEvent& event : events) {
    const bool write =
        event.kind == SerialEvent::Kind::Write || event.kind == SerialEvent::Kind::WriteLine;
    if (write && event.result == error::kNone) bytes += event.text;
  }
  return bytes;
}

// Passes a result through and remembers any failure; a later success does not clear `failed`.
ErrorNumber SimulatedSerial::noted(ErrorNumber result) {
  if (result != error::kNone) failed = true;
  return result;
}

// `opened` tells that an open was tried, even a failed one; `isOpen` changes on success alone, and
// the writes depend on it.
ErrorNumber SimulatedSerial::open(std::string_view settings, int bufferLength) {
  events.push_back({SerialEvent::Kind::Open, std::string(settings), bufferLength, openResult});
  opened = true;
  if (openResult == error::kNone) isOpen = true;
  return noted(openResult);
}

// A write on a closed channel fails without using up a scripted result. On an open one the script
// is taken from the front, and once it is empty writes succeed: a script of one error fails the
// first write and lets the second through.
ErrorNumber SimulatedSerial::nextWriteResult() {
  if (!isOpen) return error::kDeviceIo;
  if (writeResults.empty()) return error::kNone;
  const ErrorNumber result = writeResults.front();
  writeResults.pop_front();
  return result;
}

ErrorNumber SimulatedSerial::write(std::string_view text) {
  const ErrorNumber result = nextWriteResult();
  events.push_back({SerialEvent::Kind::Write, std::string(text), 0, result});
  return noted(result);
}

// The simulated channel's own line end is empty, as the Linux channel's is.
ErrorNumber SimulatedSerial::writeLine(std::string_view text) {
  const ErrorNumber result = nextWriteResult();
  events.push_back({SerialEvent::Kind::WriteLine, std::string(text), 0, result});
  return noted(result);
}

// Closing a channel that is not open succeeds whatever closeResult says. An open one counts as
// closed afterwards even when closeResult is an error.
ErrorNumber SimulatedSerial::close() {
  events.push_back({SerialEvent::Kind::Close, {}, 0, isOpen ? closeResult : error::kNone});
  const ErrorNumber result = isOpen ? closeResult : error::kNone;
  isOpen = false;
  return noted(result);
}

// The low three bits of the address choose the register: 0x3FC gives 4, the control byte last
// written. Reads at other offsets draw on the status script.
std::uint8_t SimulatedModem::readPortByte(int address) {
  const bool control = (address & 7) == 4;
  std::uint8_t value = controlByte;
  if (!control) {
    value = statusScript.empty() ? 0xB0 : statusScript.front();
    // The last entry is kept and repeats, so a script of two values gives the first once and the
    // second from then on. A poll that runs longer than the script still gets an answer.
    if (statusScript.size() > 1) statusScript.pop_front();
  }
  accesses.push_back({false, address, value});
  return value;
}

// Each write is recorded, but only one at offset 4 can be read back.
void SimulatedModem::writePortByte(int address, std::uint8_t value) {
  accesses.push_back({true, address, value});
  if ((address & 7) == 4) controlByte = value;
}

// Counts reads at offset 6, such as 0x3FE. Reads at other offsets are left out, though they too
// move the status script on.
int SimulatedModem::statusReads() const {
  int reads = 0;
  for (const PortAccess& access : accesses) {
    if (!access.isWrite && (access.address & 7) == 6) ++reads;
  }
  return reads;
}

std::string SimulatedConsole::screen() const {
  std::string shown;
  for (const ConsoleText& text : texts) {
    shown += text.text;
    if (text.endsLine) shown += '\n';
  }
  return shown;
}

// The colours in force are stored with the text, so a later setColor leaves earlier texts as they
// were.
void SimulatedConsole::print(std::string_view text) {
  texts.push_back({std::string(text), foreground, background, false});
}

void SimulatedConsole::printLine(std::string_view text) {
  texts.push_back({std::string(text), foreground, background, true});
}

void SimulatedConsole::setColor(int fg, int bg) {
  foreground = fg;
  background = bg;
}

// The counter rises only while nothing has been printed, which lets a test tell set-up before the
// first output from set-up after it.
void SimulatedConsole::setUpRows(int first, int last) {
  rowSetUps.emplace_back(first, last);
  if (texts.empty()) ++setUpCallsBeforeOutput;
}

void SimulatedConsole::setUpMode(int mode) {
  modeSetUps.push_back(mode);
  if (texts.empty()) ++setUpCallsBeforeOutput;
}

// Entries count from 1: with two entries, 1 and 2 return them, while 0 and 3 return an empty
// string.
std::string SimulatedEnvironment::environmentEntry(int index) {
  if (index < 1 || static_cast<std::size_t>(index) > entries.size()) return {};
  return entries[static_cast<std::size_t>(index) - 1];
}

namespace {

// Hands out the bytes a file held when it was opened, as much as a read
// asks for unless the file says less, and fails once a read reaches the
// file's failing offset.
class SimulatedTextFile : public BufferedTextFile {
 public:
  // The count is held by reference and lowered in the destructor, so its owner has to outlive the
  // reader. Copying is barred because a copy would lower the count without having raised it.
  SimulatedTextFile(const SimulatedFile& file, int& openCount)
      : bytes_(file.bytes),
        failsAt_(file.readFailsAt),
        error_(file.readError),
        reason_(file.readErrorReason),
        chunk_(file.readChunk),
        openCount_(openCount) {
    ++openCount_;
  }
  SimulatedTextFile(const SimulatedTextFile&) = delete;
  SimulatedTextFile& operator=(const SimulatedTextFile&) = delete;
  ~SimulatedTextFile() override { --openCount_; }

 protected:
  ErrorNumber fill(char* buffer, std::size_t capacity, std::size_t& got) override {
    if (offset_ >= failsAt_) {
      setFailureReason(reason_);
      return error_;
    }
    // The nearest of three limits ends a read: the file's end, the failing offset, the chunk. With
    // 10 bytes, failing offset 6 and chunk 4, reads give 4 bytes, then 2, then the error. At the
    // file's end `got` is 0 with no error.
    const std::size_t end =
        std::min({bytes_.size(), failsAt_, offset_ + std::min(capacity, chunk_)});
    got = end - std::min(offset_, end);
    bytes_.copy(buffer, got, offset_);
    offset_ += got;
    return error::kNone;
  }

 private:
  std::string bytes_;
  std::size_t failsAt_;
  ErrorNumber error_;
  std::string reason_;
  std::size_t chunk_;
  int& openCount_;
  std::size_t offset_ = 0;
};

// Hands out the bytes a file held when it was opened, at any offset, noting
// each read; a read that reaches the file's failing offset fails.
class SimulatedBinaryFile : public BinaryFile {
 public:
  SimulatedBinaryFile(std::string path, const SimulatedFile& file, std::vector<ByteRead>& reads,
                      int& openCount)
      : path_(std::move(path)),
        bytes_(file.bytes),
        failsAt_(file.readFailsAt),
        error_(file.readError),
        reason_(file.readErrorReason),
        reads_(reads),
        openCount_(openCount) {
    ++openCount_;
  }
  SimulatedBinaryFile(const SimulatedBinaryFile&) = delete;
  SimulatedBinaryFile& operator=(const SimulatedBinaryFile&) = delete;
  ~SimulatedBinaryFile() override { --openCount_; }

  [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }

  ErrorNumber readAt(std::uint64_t offset, std::span<char> bytes, std::size_t& got) override {
    // Noted before the outcome is known, so failed reads and reads past the end are listed too.
    reads_.push_back({path_, offset, bytes.size()});
    got = 0;
    // Both steps are capped at SIZE_MAX, so a huge offset cannot wrap round to a small one and
    // read the file's start.
    const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(offset, SIZE_MAX));
    const std::size_t end = start + std::min(bytes.size(), SIZE_MAX - start);
    // Judged by the range asked for, not by the bytes present. With failing offset 6, six bytes
    // from 0 succeed and seven fail, with `got` left at 0.
    if (!bytes.empty() && end > failsAt_) {
      failed_ = true;
      return error_;
    }
    // std::string::copy throws for a start past the end; here such a read succeeds with no bytes.
    if (start >= bytes_.size()) return error::kNone;
    got = bytes_.copy(bytes.data(), bytes.size(), start);
    return error::kNone;
  }

  [[nodiscard]] std::string failureReason() const override { return failed_ ? reason_ : ""; }

 private:
  std::string path_;
  std::string bytes_;
  std::size_t failsAt_;
  ErrorNumber error_;
  std::string reason_;
  std::vector<ByteRead>& reads_;
  int& openCount_;
  bool failed_ = false;
};

}  // namespace

// Replaces the whole entry, so an earlier directory mark or failing offset is gone. The caller
// sets new ones through the returned reference.
SimulatedFile& SimulatedFiles::write(const std::string& path, std::string bytes) {
  SimulatedFile& file = entries_[path];
  file = SimulatedFile{};
  file.bytes = std::move(bytes);
  return file;
}

void SimulatedFiles::makeDirectory(const std::string& path) {
  entries_[path] = SimulatedFile{};
  entries_[path].isDirectory = true;
}

void SimulatedFiles::remove(const std::string& path) { entries_.erase(path); }

const SimulatedFile* SimulatedFiles::find(const std::string& path) const {
  const auto entry = entries_.find(path);
  return entry == entries_.end() ? nullptr : &entry->second;
}

// The Linux file service's words for the same cases.
ErrorNumber SimulatedFiles::failed(ErrorNumber number, std::string_view reason) {
  failureReason_ = reason;
  return number;
}

// The order decides which error is reported: a bad path before a missing entry, a directory before
// a denied one. `file` is fit for use only when the result is kNone.
ErrorNumber SimulatedFiles::openForReading(const std::string& path, const SimulatedFile*& file) {
  if (const std::string_view unusable = unusablePathReason(path); !unusable.empty()) {
    return failed(error::kBadFileName, unusable);
  }
  file = find(path);
  if (file == nullptr) return failed(error::kFileNotFound, "No such file or directory");
  if (file->isDirectory) return failed(error::kPathAccess, "Is a directory");
  if (!file->accessible) return failed(error::kPermissionDenied, "Permission denied");
  return error::kNone;
}

ErrorNumber SimulatedFiles::openText(const std::string& path, std::unique_ptr<TextFile>& file) {
  const SimulatedFile* entry = nullptr;
  if (const ErrorNumber failed = openForReading(path, entry)) return failed;
  file = std::make_unique<SimulatedTextFile>(*entry, openTextFiles_);
  return error::kNone;
}

// The file's end is read too, so a failure at that offset counts; one past
// the first kLongRecordLength bytes ends the file there.
ErrorNumber SimulatedFiles::readCallerFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const SimulatedFile* entry = nullptr;
  // This `failed` hides the member function of the same name inside the if alone; the call further
  // down reaches the function again.
  if (const ErrorNumber failed = openForReading(path, entry)) return failed;
  wholeReads.push_back(path);
  const std::size_t readTo = std::min(entry->bytes.size(), kCallerFileLimit);
  const std::size_t failsAt = entry->readFailsAt;
  // With 100 bytes and both limits well above that, failing offset 100 is an error, while 101 is
  // never reached and all 100 bytes are returned.
  if (failsAt <= readTo && failsAt < kLongRecordLength) {
    return failed(entry->readError, entry->readErrorReason);
  }
  bytes = entry->bytes.substr(0, std::min(readTo, failsAt));
  return error::kNone;
}

ErrorNumber SimulatedFiles::openBinary(const std::string& path, std::unique_ptr<BinaryFile>& file) {
  const SimulatedFile* entry = nullptr;
  if (const ErrorNumber failed = openForReading(path, entry)) return failed;
  file = std::make_unique<SimulatedBinaryFile>(path, *entry, byteReads, openBinaryFiles_);
  return error::kNone;
}

bool SimulatedFiles::isDirectory(const std::string& path) {
  // The working directory needs no entry of its own.
  if (path == ".") return true;
  const SimulatedFile* entry = find(path);
  return entry != nullptr && entry->isDirectory;
}

ErrorNumber SimulatedFiles::readDirectory(const std::string& path,
                                          std::vector<DirectoryEntry>& entries) {
  entries.clear();
  if (!isDirectory(path)) return failed(error::kFileNotFound, "No such file or directory");
  // The closing slash keeps "logs" from matching "logs2/a". For "." the prefix is empty, so
  // top-level names are listed.
  const std::string prefix = path == "." ? "" : path.back() == '/' ? path : path + "/";
  for (const auto& [name, entry] : entries_) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string inside = name.substr(prefix.size());
    // Direct children only: under "a", the entry "a/b/c" leaves "b/c" and is passed over.
    if (inside.empty() || inside.find('/') != std::string::npos) continue;
    entries.push_back({inside, entry.modified, !entry.isDirectory});
  }
  return error::kNone;
}

ErrorNumber SimulatedFiles::appendLine(const std::string& path, std::string_view line) {
  if (const std::string_view unusable = unusablePathReason(path); !unusable.empty()) {
    return failed(error::kBadFileName, unusable);
  }
  if (const std::size_t slash = path.rfind('/'); slash != std::string::npos) {
    const SimulatedFile* parent = find(path.substr(0, slash));
    if (parent == nullptr || !parent->isDirectory) {
      return failed(error::kFileNotFound, "No such file or directory");
    }
  }
  // Creates the entry when there is none, so a new file stays behind empty if the space check
  // below fails.
  SimulatedFile& file = entries_[path];
  if (file.isDirectory) return failed(error::kPathAccess, "Is a directory");
  if (!file.accessible) return failed(error::kPermissionDenied, "Permission denied");
  // A line goes in whole or not at all. With 10 bytes left, a line of 12 fails and leaves 10; a
  // line of 10 then fits and leaves 0.
  if (line.size() > spaceLeft) return failed(error::kDiskFull, "No space left on device");
  file.bytes.append(line);
  spaceLeft -= line.size();
  return error::kNone;
}

// Asks without creating or changing an entry. The reason doubles as the answer: each branch sets
// it, and empty means yes. A missing file is judged by directoryWritable alone.
bool SimulatedFiles::couldAppend(const std::string& path) {
  const SimulatedFile* file = find(path);
  if (file == nullptr) {
    failureReason_ = directoryWritable ? "" : "Permission denied";
  } else if (file->isDirectory) {
    failureReason_ = "not a plain file";
  } else {
    failureReason_ = file->accessible ? "" : "Permission denied";
  }
  return failureReason_.empty();
}

ErrorNumber SimulatedHandedLine::takeOver(std::optional<int> socketHandle) {
  // Noted before the answer, so a refused request is recorded as well.
  takeOvers.push_back(socketHandle);
  return standardOutputUsable ? error::kNone : error::kDeviceUnavailable;
}

}  // namespace voskelt::sim
