#include "support/simulated_platform.h"

namespace voskelt::sim {

std::string SimulatedSerial::received() const {
  std::string bytes;
  for (const SerialEvent& event : events) {
    const bool write =
        event.kind == SerialEvent::Kind::Write || event.kind == SerialEvent::Kind::WriteLine;
    if (write && event.result == error::kNone) bytes += event.text;
  }
  return bytes;
}

ErrorNumber SimulatedSerial::open(std::string_view settings, int bufferLength) {
  events.push_back({SerialEvent::Kind::Open, std::string(settings), bufferLength, openResult});
  if (openResult == error::kNone) isOpen = true;
  return openResult;
}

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
  return result;
}

// The simulated channel's own line end is empty, as the Linux channel's is.
ErrorNumber SimulatedSerial::writeLine(std::string_view text) {
  const ErrorNumber result = nextWriteResult();
  events.push_back({SerialEvent::Kind::WriteLine, std::string(text), 0, result});
  return result;
}

ErrorNumber SimulatedSerial::close() {
  events.push_back({SerialEvent::Kind::Close, {}, 0, isOpen ? closeResult : error::kNone});
  const ErrorNumber result = isOpen ? closeResult : error::kNone;
  isOpen = false;
  return result;
}

std::uint8_t SimulatedModem::readPortByte(int address) {
  const bool control = (address & 7) == 4;
  std::uint8_t value = controlByte;
  if (!control) {
    value = statusScript.empty() ? 0xB0 : statusScript.front();
    if (statusScript.size() > 1) statusScript.pop_front();
  }
  accesses.push_back({false, address, value});
  return value;
}

void SimulatedModem::writePortByte(int address, std::uint8_t value) {
  accesses.push_back({true, address, value});
  if ((address & 7) == 4) controlByte = value;
}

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

void SimulatedConsole::setUpRows(int first, int last) {
  rowSetUps.emplace_back(first, last);
  if (texts.empty()) ++setUpCallsBeforeOutput;
}

void SimulatedConsole::setUpMode(int mode) {
  modeSetUps.push_back(mode);
  if (texts.empty()) ++setUpCallsBeforeOutput;
}

std::string SimulatedEnvironment::environmentEntry(int index) {
  if (index < 1 || static_cast<std::size_t>(index) > entries.size()) return {};
  return entries[static_cast<std::size_t>(index) - 1];
}

}  // namespace voskelt::sim
