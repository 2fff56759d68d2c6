#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/handed_line.h"
#include "platform/local_console.h"
#include "platform/modem_registers.h"
#include "platform/platform.h"
#include "platform/serial_channel.h"
#include "platform/sysop_diagnostics.h"

namespace voskelt::sim {

// Every call the door makes on the line, in order.
struct SerialEvent {
  enum class Kind { Open, Write, WriteLine, Close };
  Kind kind;
  std::string text;  // settings for Open, bytes for writes
  int bufferLength = 0;
  ErrorNumber result = error::kNone;
};

class SimulatedSerial : public SerialChannel {
 public:
  ErrorNumber openResult = error::kNone;
  ErrorNumber closeResult = error::kNone;
  // What the channel says for the sysop: the device, and the reason of every
  // failed call.
  std::string deviceName = "/dev/ttyUSB0";
  std::string reason = "Input/output error";
  // What the open line is, for voskelt --check.
  std::string kind = "/dev/ttyUSB0, a device at 38400 bits/s (COM1: VOSKELT_COM1)";
  // Results of the writes to come, in order; writes beyond the script succeed.
  std::deque<ErrorNumber> writeResults;

  std::vector<SerialEvent> events;
  bool isOpen = false;

  // The bytes that reached the caller: successful writes while open.
  [[nodiscard]] std::string received() const;

  ErrorNumber open(std::string_view settings, int bufferLength) override;
  ErrorNumber write(std::string_view text) override;
  ErrorNumber writeLine(std::string_view text) override;
  ErrorNumber close() override;
  std::string device() const override { return opened ? deviceName : std::string(); }
  std::string failureReason() const override { return failed ? reason : std::string(); }
  std::string lineDescription() const override { return isOpen ? kind : std::string(); }

 private:
  ErrorNumber nextWriteResult();
  ErrorNumber noted(ErrorNumber result);
  bool opened = false;
  bool failed = false;
};

struct PortAccess {
  bool isWrite;
  int address;
  std::uint8_t value;
};

class SimulatedModem : public ModemRegisters {
 public:
  // Status bytes to hand out in order; the last one repeats. Empty: carrier present.
  std::deque<std::uint8_t> statusScript;
  std::uint8_t controlByte = 0x0B;  // DTR, RTS and OUT2, as a live port has them
  std::vector<PortAccess> accesses;

  std::uint8_t readPortByte(int address) override;
  void writePortByte(int address, std::uint8_t value) override;

  [[nodiscard]] int statusReads() const;
};

// One run of console output with the colours it was shown in.
struct ConsoleText {
  std::string text;
  int foreground;
  int background;
  bool endsLine;
};

class SimulatedConsole : public LocalConsole {
 public:
  std::vector<ConsoleText> texts;
  std::vector<std::pair<int, int>> rowSetUps;
  std::vector<int> modeSetUps;
  int foreground = 7;
  int background = 0;
  int setUpCallsBeforeOutput = 0;

  // What the screen shows, lines joined with "\n".
  [[nodiscard]] std::string screen() const;

  void print(std::string_view text) override;
  void printLine(std::string_view text) override;
  void setColor(int fg, int bg) override;
  void setUpRows(int first, int last) override;
  void setUpMode(int mode) override;
};

class SimulatedEnvironment : public Environment {
 public:
  std::vector<std::string> entries;
  std::string environmentEntry(int index) override;
};

class FixedClock : public Clock {
 public:
  std::string date = "03-14-1991";
  std::string time = "09:05:30";
  std::chrono::nanoseconds stamp{};
  std::string dateText() override { return date; }
  std::string timeText() override { return time; }
  std::chrono::nanoseconds now() override { return stamp; }
};

struct SimulatedFile {
  static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

  std::string bytes;
  bool isDirectory = false;
  bool accessible = true;  // false: opens fail as permission denied
  // A read that reaches this offset fails with readError, as a bad sector
  // or a lost network share fails a read part-way through a file.
  std::size_t readFailsAt = kNever;
  ErrorNumber readError = error::kPathAccess;
  std::string readErrorReason = "Input/output error";
  // The most bytes one read hands out, so that line ends and items fall
  // across the reader's refills.
  std::size_t readChunk = kNever;
  std::chrono::nanoseconds modified{};
};

// One read of a binary file: where, and how many bytes were asked for.
struct ByteRead {
  std::string path;
  std::uint64_t offset;
  std::size_t length;
};

// Files in memory, keyed by the path exactly as the door names it, with the
// numbers the Linux file service gives for the same cases: an empty path is
// a bad file name, a missing one not found, a directory a path access
// error. The current directory is always there, as ".".
class SimulatedFiles : public FileSystem {
 public:
  // What the disk still takes. An append beyond it fails as a full disk
  // does and leaves the file as it was: a line goes in whole or not at all.
  std::size_t spaceLeft = SimulatedFile::kNever;
  // For voskelt --check: the current directory's name, whether a file can
  // be created in it, and the user the door runs as.
  std::string currentDirectoryName = "/srv/bbs/doors/wait";
  bool directoryWritable = true;
  std::string user = "bbs (1001)";

  // Creates or replaces a plain file.
  SimulatedFile& write(const std::string& path, std::string bytes);
  void makeDirectory(const std::string& path);
  void remove(const std::string& path);
  // The entry at `path`; null when there is none.
  [[nodiscard]] const SimulatedFile* find(const std::string& path) const;
  SimulatedFile& at(const std::string& path) { return entries_.at(path); }
  // Text files opened and not yet closed.
  [[nodiscard]] int openTextFiles() const { return openTextFiles_; }
  // Binary files opened and not yet closed.
  [[nodiscard]] int openBinaryFiles() const { return openBinaryFiles_; }
  // Every read of a binary file, in order, and the paths whose bytes were
  // read whole (as the caller file).
  std::vector<ByteRead> byteReads;
  std::vector<std::string> wholeReads;

  ErrorNumber openText(const std::string& path, std::unique_ptr<TextFile>& file) override;
  ErrorNumber readCallerFile(const std::string& path, std::string& bytes) override;
  ErrorNumber openBinary(const std::string& path, std::unique_ptr<BinaryFile>& file) override;
  bool isDirectory(const std::string& path) override;
  ErrorNumber readDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
  ErrorNumber appendLine(const std::string& path, std::string_view line) override;
  std::string failureReason() const override { return failureReason_; }
  std::string currentDirectory() override { return currentDirectoryName; }
  bool couldAppend(const std::string& path) override;
  std::string userName() override { return user; }

 private:
  // The plain file at `path` for reading, or why it cannot be opened.
  ErrorNumber openForReading(const std::string& path, const SimulatedFile*& file);
  ErrorNumber failed(ErrorNumber number, std::string_view reason);
  std::string failureReason_;

  std::map<std::string, SimulatedFile> entries_;
  int openTextFiles_ = 0;
  int openBinaryFiles_ = 0;
};

// The sysop's lines, and the caller's port as the door told it.
class SimulatedDiagnostics : public SysopDiagnostics {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> callerPorts;
  // For voskelt --check: where a line would go, and the report's copies
  // with whether the console had shown it.
  std::string where = "standard error, a pipe";
  std::vector<std::pair<std::string, bool>> reportCopies;

  void setCallerPort(std::string_view portName) override { callerPorts.emplace_back(portName); }
  void report(std::string_view line) override { lines.emplace_back(line); }
  std::string destination() override { return where; }
  void copyReport(std::string_view report, bool onConsole) override {
    reportCopies.emplace_back(report, onConsole);
  }
};

// The line a host hands over: standard output usable or not, and every
// take-over with the socket handle it was given.
class SimulatedHandedLine : public HandedLine {
 public:
  bool standardOutputUsable = true;
  std::string reason = "standard output is /dev/null, a character device";
  std::string chosen = "standard output is a pipe";
  std::vector<std::optional<int>> takeOvers;

  ErrorNumber takeOver(std::optional<int> socketHandle) override;
  std::string failureReason() const override { return standardOutputUsable ? "" : reason; }
  std::string choice() const override { return chosen; }
};

class SimulatedPlatform {
 public:
  SimulatedSerial serial;
  SimulatedModem modem;
  SimulatedConsole console;
  SimulatedEnvironment environment;
  FixedClock clock;
  SimulatedFiles files;
  SimulatedDiagnostics diagnostics;
  SimulatedHandedLine handedLine;

  Platform platform() {
    return {serial, modem, console, environment, clock, files, diagnostics, handedLine};
  }
};

}  // namespace voskelt::sim
