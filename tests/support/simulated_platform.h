#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/linux/files.h"
#include "platform/local_console.h"
#include "platform/modem_registers.h"
#include "platform/platform.h"
#include "platform/serial_channel.h"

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

 private:
  ErrorNumber nextWriteResult();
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
  std::string dateText() override { return date; }
  std::string timeText() override { return time; }
};

// Files are real files: tests run in a temporary directory of their own.
class SimulatedPlatform {
 public:
  SimulatedSerial serial;
  SimulatedModem modem;
  SimulatedConsole console;
  SimulatedEnvironment environment;
  FixedClock clock;
  LinuxFileSystem files;

  Platform platform() { return {serial, modem, console, environment, clock, files}; }
};

}  // namespace voskelt::sim
