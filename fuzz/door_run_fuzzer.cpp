// One whole door run per input, on the simulated platform, with the run's
// promises checked afterwards. A broken promise aborts, so libFuzzer (or the
// corpus replay of the normal suite) reports it.
//
// The input is six sections separated by a line "%%" (the bytes "\n%%\n"):
//   1. the command text; "--drop-file PATH DOOR-NAME" starts the door with
//      its drop file (PATH up to the first blank)
//   2. the door configuration file, DOOR.CFG
//   3. the caller file, PCBOARD.SYS, in any of its layouts (also as
//      DORINFO1.DEF, CHAIN.TXT, CALLINFO.BBS, SFDOORS.DAT, TRIBBS.SYS,
//      DOORFILE.SR, XTRN.DAT, JUMPER.DAT, CURRUSER.BBS, UTIDOOR.TXT and
//      EXITINFO.BBS, whose names tell their layouts, and in the directory
//      "node" as node/DOOR.SYS, for a drop-file PATH "node")
//   4. PCBOARD.DAT
//   5. the environment, one entry a line
//   6. the fault script, one instruction a line, each a letter and decimal
//      numbers (0..255):
//        C n      modem control byte as the port has it
//        S n ...  modem status bytes handed out in order; the last repeats
//        O n      error number of the serial open (0: it opens)
//        X n      error number of the serial close
//        W n ...  error numbers of the writes to come (0: the write passes)
//        H n      the host's standard output is no line (n not 0)
// Missing sections are empty.
//
// The files are in memory, so no input can make the door open a device or
// a file of the machine.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/caller_file.h"
#include "shutdown/number_forms.h"
#include "state/door.h"
#include "support/simulated_platform.h"

namespace {

using voskelt::ErrorNumber;
using voskelt::sim::SerialEvent;

constexpr std::string_view kSeparator = "\n%%\n";
enum Section { kCommand, kConfig, kRecord, kHostConfig, kEnvironment, kScript, kSectionCount };
using Sections = std::array<std::string, kSectionCount>;

constexpr const char* kConfigName = "DOOR.CFG";
constexpr const char* kRecordName = "PCBOARD.SYS";
constexpr const char* kHostConfigName = "PCBOARD.DAT";
constexpr const char* kLogName = "VOSKELT.ERR";
// The names that tell a layout, each holding the caller file as well.
constexpr const char* kExitinfoName = "EXITINFO.BBS";
constexpr std::array<const char*, 11> kNamedRecords = {
    "DORINFO1.DEF", "CHAIN.TXT",  "CALLINFO.BBS", "SFDOORS.DAT", "TRIBBS.SYS", "DOORFILE.SR",
    "XTRN.DAT",     "JUMPER.DAT", "CURRUSER.BBS", "UTIDOOR.TXT", kExitinfoName};
constexpr const char* kNodeDirectory = "node";
constexpr const char* kNodeDropFile = "node/DOOR.SYS";
constexpr std::string_view kDropFileOption = "--drop-file ";

// The command of a door started with its drop file: the path and the door
// name; nothing for the specified command text.
struct DropFileCommand {
  std::string path;
  std::string doorName;
};

std::optional<DropFileCommand> dropFileCommand(std::string_view command) {
  if (command.substr(0, kDropFileOption.size()) != kDropFileOption) return std::nullopt;
  command.remove_prefix(kDropFileOption.size());
  const std::size_t blank = std::min(command.find(' '), command.size());
  return DropFileCommand{std::string(command.substr(0, blank)),
                         std::string(command.substr(std::min(blank + 1, command.size())))};
}

// More than any run can take: the greeting, the trap's notices and the exit.
constexpr std::size_t kMaxCalls = 48;

[[noreturn]] void violated(const char* promise) {
  std::fprintf(stderr, "door run broke a promise: %s\n", promise);
  std::abort();
}

void require(bool holds, const char* promise) {
  if (!holds) violated(promise);
}

Sections split(std::string_view input) {
  Sections sections;
  for (std::size_t i = 0; i < kSectionCount; ++i) {
    const std::size_t end = i + 1 < kSectionCount ? input.find(kSeparator) : input.npos;
    sections[i] = std::string(input.substr(0, end));
    if (end == input.npos) break;
    input.remove_prefix(end + kSeparator.size());
  }
  return sections;
}

struct Script {
  std::uint8_t control = 0x0B;
  std::deque<std::uint8_t> status;
  ErrorNumber open = 0;
  ErrorNumber close = 0;
  std::deque<ErrorNumber> writes;
  bool noHandedLine = false;
};

std::vector<int> numbersIn(std::string_view text) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    int value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = std::min(255, value * 10 + (text[i] - '0'));
    }
    numbers.push_back(value);
  }
  return numbers;
}

Script parseScript(std::string_view text) {
  Script script;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    const std::vector<int> numbers = numbersIn(line.substr(1));
    const int first = numbers.empty() ? 0 : numbers.front();
    switch (line.front()) {
      case 'C':
        script.control = static_cast<std::uint8_t>(first);
        break;
      case 'S':
        for (const int n : numbers) script.status.push_back(static_cast<std::uint8_t>(n));
        break;
      case 'O':
        script.open = first;
        break;
      case 'X':
        script.close = first;
        break;
      case 'W':
        script.writes.insert(script.writes.end(), numbers.begin(), numbers.end());
        break;
      case 'H':
        script.noHandedLine = first != 0;
        break;
      default:
        break;
    }
  }
  return script;
}

std::vector<std::string> environmentEntries(std::string_view text) {
  std::vector<std::string> entries;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    entries.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return entries;
}

// The serial channel, noting how many register accesses came before each
// call, so the line's events and the carrier tests can be put in one order.
class TimedSerial : public voskelt::sim::SimulatedSerial {
 public:
  explicit TimedSerial(const voskelt::sim::SimulatedModem& modem) : modem_(modem) {}
  std::vector<std::size_t> accessesBefore;

  ErrorNumber open(std::string_view settings, int bufferLength) override {
    accessesBefore.push_back(modem_.accesses.size());
    return SimulatedSerial::open(settings, bufferLength);
  }
  ErrorNumber write(std::string_view text) override {
    accessesBefore.push_back(modem_.accesses.size());
    return SimulatedSerial::write(text);
  }
  ErrorNumber writeLine(std::string_view text) override {
    accessesBefore.push_back(modem_.accesses.size());
    return SimulatedSerial::writeLine(text);
  }
  ErrorNumber close() override {
    accessesBefore.push_back(modem_.accesses.size());
    return SimulatedSerial::close();
  }

 private:
  const voskelt::sim::SimulatedModem& modem_;
};

struct RunResult {
  int status = -1;
  std::string configPath;
  std::string recordPath;
  std::vector<SerialEvent> serial;
  std::vector<voskelt::sim::ConsoleText> console;
  std::string log;
  bool logExists = false;
  std::vector<std::string> diagnostics;
  // What the same run as voskelt --check put out: the report, wherever it
  // went.
  std::vector<std::string> checkOutputs;
};

// With VOSKELT_FUZZ_SHOW set, each run is told on standard error, to see
// what a crashing input did.
void showRun(const voskelt::DoorState& state, const RunResult& run,
             const voskelt::sim::SimulatedModem& modem) {
  static const bool show = std::getenv("VOSKELT_FUZZ_SHOW") != nullptr;
  if (!show) return;
  constexpr std::array<const char*, 4> kKinds = {"open", "write", "writeLine", "close"};
  std::fprintf(stderr, "status %d, error %d at %d\n", run.status, state.errorNumber,
               state.errorLabel);
  for (const SerialEvent& event : run.serial) {
    std::fprintf(stderr, "  line %s [%s] -> %d\n", kKinds[static_cast<int>(event.kind)],
                 event.text.c_str(), event.result);
  }
  for (const voskelt::sim::PortAccess& access : modem.accesses) {
    std::fprintf(stderr, "  port %s %#x = %u\n", access.isWrite ? "write" : "read",
                 static_cast<unsigned>(access.address), access.value);
  }
  for (const voskelt::sim::ConsoleText& text : run.console) {
    std::fprintf(stderr, "  console %d [%s]%s\n", text.foreground, text.text.c_str(),
                 text.endsLine ? " end" : "");
  }
  std::fprintf(stderr, "  log [%s]\n", run.log.c_str());
}

// The promises of one run, from what the platform saw and the state it left.
void checkRun(const voskelt::DoorState& state, const RunResult& run, const TimedSerial& serial,
              const voskelt::sim::SimulatedModem& modem, const voskelt::sim::SimulatedFiles& files,
              const Sections& sections) {
  namespace exit_status = voskelt::exit_status;
  require(run.status >= exit_status::kNormal && run.status <= exit_status::kCarrierLost,
          "exit status 0 to 3");
  require(run.serial.size() <= kMaxCalls && run.console.size() <= kMaxCalls &&
              modem.accesses.size() <= kMaxCalls,
          "bounded work");

  // The log gets a line exactly when an error is pending at the end.
  const bool pending = state.errorNumber > 0;
  require(pending == (run.status == exit_status::kErrorLogged), "status 1 iff error pending");
  require(pending == run.logExists, "log written iff error pending");
  if (pending) {
    // One line, naming the pending error, or the error that was pending
    // when a failure inside the exit sequence (the close) replaced it.
    const auto lineFor = [](int number, int label) {
      return " ERROR " + voskelt::logForm(number) + " AT LINE " + voskelt::logForm(label) +
             " ON 03-14-1991 AT 09:05:30\r\n";
    };
    const bool closeFailed = run.serial.back().result != voskelt::error::kNone;
    const bool named = run.log == lineFor(state.errorNumber, state.errorLabel);
    const std::size_t lineEnd = run.log.find("\r\n");
    const bool oneLine = run.log.rfind(" ERROR  ", 0) == 0 && lineEnd != std::string::npos &&
                         lineEnd + 2 == run.log.size();
    require(named || (closeFailed && oneLine), "one log line naming the pending error");
  }

  // The line: opened at most once, closed once as the last call, written
  // only while open, and every remote write behind a carrier test that
  // found the carrier present.
  require(!run.serial.empty() && run.serial.back().kind == SerialEvent::Kind::Close,
          "the line is closed last");
  bool open = false;
  bool opened = false;
  std::size_t firstLostRead = modem.accesses.size();
  for (std::size_t i = 0; i < modem.accesses.size(); ++i) {
    const voskelt::sim::PortAccess& access = modem.accesses[i];
    if (!access.isWrite && (access.address & 7) == 6 && access.value < 127) {
      firstLostRead = std::min(firstLostRead, i);
    }
  }
  std::size_t previousAccesses = 0;
  for (std::size_t i = 0; i < run.serial.size(); ++i) {
    const SerialEvent& event = run.serial[i];
    const std::size_t before = serial.accessesBefore[i];
    switch (event.kind) {
      case SerialEvent::Kind::Open:
        require(!opened, "opened at most once");
        opened = true;
        open = event.result == voskelt::error::kNone;
        break;
      case SerialEvent::Kind::Write:
      case SerialEvent::Kind::WriteLine:
        require(open, "nothing reaches the line before it is open");
        require(before <= firstLostRead, "nothing reaches the line after the carrier is lost");
        if (state.modemStatusPort != 0) {
          require(before > previousAccesses && !modem.accesses[before - 1].isWrite &&
                      modem.accesses[before - 1].address == state.modemStatusPort,
                  "a carrier test before every remote write");
        }
        break;
      case SerialEvent::Kind::Close:
        require(i + 1 == run.serial.size(), "closed once");
        open = false;
        break;
    }
    previousAccesses = before;
  }
  if (state.localMode == 1) require(!opened, "a local run never opens the line");

  // Registers: only the configured port's, DTR raised once after the close.
  int controlWrites = 0;
  for (std::size_t i = 0; i < modem.accesses.size(); ++i) {
    const voskelt::sim::PortAccess& access = modem.accesses[i];
    require(access.address == state.modemControlPort || access.address == state.modemStatusPort,
            "only the configured port's registers");
    if (access.isWrite) {
      ++controlWrites;
      require(access.address == state.modemControlPort && i > 0 && !modem.accesses[i - 1].isWrite &&
                  access.value == (modem.accesses[i - 1].value | 1),
              "DTR raised on the control byte as read");
      require(i >= serial.accessesBefore.back(), "DTR raised after the close");
    }
  }
  require(controlWrites == (state.modemControlPort != 0 ? 1 : 0), "DTR raised once");

  // The roads out show what they are. The carrier-lost notice answers the
  // status read after the close alone; exit status 3 any loss that was seen.
  std::string screen;
  for (const voskelt::sim::ConsoleText& text : run.console) screen += text.text;
  // The notice is the run's last output, a whole line in light red.
  const bool carrierNotice = !run.console.empty() &&
                             run.console.back().text == "Carrier Lost...... Returning to PCBoard" &&
                             run.console.back().endsLine && run.console.back().foreground == 12;
  bool lostAtTheEnd = false;
  for (std::size_t i = serial.accessesBefore.back(); i < modem.accesses.size(); ++i) {
    const voskelt::sim::PortAccess& access = modem.accesses[i];
    if (!access.isWrite && access.address == state.modemStatusPort) {
      lostAtTheEnd = access.value < 127;
    }
  }
  require(carrierNotice == lostAtTheEnd, "carrier-lost notice iff lost at the end");
  const bool lostSeen = firstLostRead < modem.accesses.size();
  if (run.status == exit_status::kCarrierLost) require(lostSeen, "exit status 3 on a loss");
  if (run.status == exit_status::kNormal) require(!lostSeen, "exit status 0 without a loss");
  if (run.status == exit_status::kPortRefused) {
    require(screen.find("Invalid Communications port [") != std::string::npos,
            "a refused port is shown");
  }

  // The door's own files are only read, and closed by the step that read them.
  const auto holds = [&files](const char* name, const std::string& bytes) {
    const voskelt::sim::SimulatedFile* file = files.find(name);
    return file != nullptr && file->bytes == bytes;
  };
  require(holds(kConfigName, sections[kConfig]), "configuration unchanged");
  require(holds(kRecordName, sections[kRecord]), "caller record unchanged");
  for (const char* name : kNamedRecords) {
    require(holds(name, sections[kRecord]), "named caller file unchanged");
  }
  require(holds(kHostConfigName, sections[kHostConfig]), "PCBOARD.DAT unchanged");
  require(files.openTextFiles() == 0 && files.openBinaryFiles() == 0, "every data file closed");

  // With its drop file the door opens the line only once the host has
  // handed it over, and each of the sysop's lines names the file.
  if (const std::optional<DropFileCommand> command = dropFileCommand(sections[kCommand])) {
    if (parseScript(sections[kScript]).noHandedLine) {
      require(!opened, "no line opened where the host handed none over");
    }
    std::string shown = command->path;
    for (char& byte : shown) {
      if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
    }
    for (const std::string& line : run.diagnostics) {
      require(shown.empty() || line.find(shown) != std::string::npos,
              "the sysop's line names the drop file");
    }
  }
}

// The run with `check`: every output it made, which the report's must be,
// and no trace left of a failure but in the report.
RunResult runOnce(const Sections& sections, bool check) {
  voskelt::sim::SimulatedFiles files;
  files.write(kConfigName, sections[kConfig]);
  files.write(kRecordName, sections[kRecord]);
  for (const char* name : kNamedRecords) files.write(name, sections[kRecord]);
  files.write(kHostConfigName, sections[kHostConfig]);
  files.makeDirectory(kNodeDirectory);
  files.write(kNodeDropFile, sections[kRecord]);

  const Script script = parseScript(sections[kScript]);
  voskelt::sim::SimulatedModem modem;
  modem.controlByte = script.control;
  modem.statusScript = script.status;
  TimedSerial serial(modem);
  serial.openResult = script.open;
  serial.closeResult = script.close;
  serial.writeResults = script.writes;
  voskelt::sim::SimulatedConsole console;
  voskelt::sim::SimulatedEnvironment environment;
  environment.entries = environmentEntries(sections[kEnvironment]);
  voskelt::sim::FixedClock clock;
  voskelt::sim::SimulatedDiagnostics diagnostics;
  voskelt::sim::SimulatedHandedLine handedLine;
  handedLine.standardOutputUsable = !script.noHandedLine;

  RunResult run;
  voskelt::Door door({serial, modem, console, environment, clock, files, diagnostics, handedLine});
  if (check) door.checkOnly(std::nullopt);
  const std::optional<DropFileCommand> command = dropFileCommand(sections[kCommand]);
  run.status = command ? door.runWithDropFile(command->path, command->doorName)
                       : door.run(sections[kCommand]);
  run.configPath = door.state().configPath;
  run.recordPath = door.state().recordPath;
  run.serial = serial.events;
  run.console = console.texts;
  run.diagnostics = diagnostics.lines;
  if (const voskelt::sim::SimulatedFile* log = files.find(kLogName)) {
    run.logExists = true;
    run.log = log->bytes;
  }
  if (check) {
    require(!run.logExists && run.diagnostics.empty() && diagnostics.reportCopies.size() == 1,
            "a check logs nothing and reports once");
    for (const SerialEvent& event : run.serial) run.checkOutputs.push_back(event.text);
    for (const voskelt::sim::ConsoleText& text : run.console) run.checkOutputs.push_back(text.text);
    run.checkOutputs.push_back(diagnostics.reportCopies.front().first);
    return run;
  }
  showRun(door.state(), run, modem);
  checkRun(door.state(), run, serial, modem, files, sections);
  return run;
}

// The run, and the same run as voskelt --check.
RunResult runOnce(const Sections& sections) {
  RunResult run = runOnce(sections, false);
  run.checkOutputs = runOnce(sections, true).checkOutputs;
  return run;
}

bool sameConsole(const std::vector<voskelt::sim::ConsoleText>& a,
                 const std::vector<voskelt::sim::ConsoleText>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.text == y.text && x.foreground == y.foreground && x.background == y.background &&
           x.endsLine == y.endsLine;
  });
}

bool sameSerial(const std::vector<SerialEvent>& a, const std::vector<SerialEvent>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.kind == y.kind && x.text == y.text && x.bufferLength == y.bufferLength &&
           x.result == y.result;
  });
}

// Everything a run put out: the line's settings and bytes, the console,
// the log and the sysop's diagnostics, each on its own so that no run spans two of them.
std::vector<std::string> outputsOf(const RunResult& run) {
  std::vector<std::string> outputs;
  for (const SerialEvent& event : run.serial) outputs.push_back(event.text);
  for (const voskelt::sim::ConsoleText& text : run.console) outputs.push_back(text.text);
  outputs.push_back(run.log);
  outputs.insert(outputs.end(), run.diagnostics.begin(), run.diagnostics.end());
  outputs.insert(outputs.end(), run.checkOutputs.begin(), run.checkOutputs.end());
  return outputs;
}

bool anyHolds(const std::vector<std::string>& outputs, std::string_view piece) {
  return std::any_of(outputs.begin(), outputs.end(), [piece](const std::string& output) {
    return output.find(piece) != std::string::npos;
  });
}

// The layout rule restated from the newer layout's own table, apart from
// the door's: offsets 9-10 a flag, offset 11 a graphics mode.
bool isNewerRecord(std::string_view record) {
  if (record.size() < 12) return false;
  const std::string_view flag = record.substr(9, 2);
  const char mode = record[11];
  return (flag == "-1" || flag == " 0") && (mode == 'Y' || mode == 'N' || mode == '7');
}

// Where a text drop file's lines lie, restated from the hosts' own rules
// apart from the door's: each ends at LF, a CR before it is not the line's.
struct LineSpan {
  std::size_t offset;
  std::size_t length;
};

std::vector<LineSpan> lineSpans(std::string_view text) {
  std::vector<LineSpan> spans;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::size_t length = end - start;
    if (end < text.size() && length > 0 && text[end - 1] == '\r') --length;
    spans.push_back({start, length});
    start = end + 1;
  }
  return spans;
}

std::string_view lineText(std::string_view text, const LineSpan& span) {
  std::string_view line = text.substr(span.offset, span.length);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view lineNumbered(std::string_view text, const std::vector<LineSpan>& spans,
                              std::size_t number) {
  return number <= spans.size() ? lineText(text, spans[number - 1]) : std::string_view{};
}

// "COM" and a number.
bool isComPort(std::string_view line) {
  return line.substr(0, 3) == "COM" &&
         allDigits(line.substr(std::min<std::size_t>(3, line.size())));
}

// Whether the door read `path` (blanks around it as the door drops them)
// as one of the files that hold the record.
bool isRecordFile(std::string_view path) {
  const std::size_t start = path.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  path = path.substr(start, path.find_last_not_of(' ') + 1 - start);
  return path == kRecordName || path == kNodeDropFile ||
         std::find(kNamedRecords.begin(), kNamedRecords.end(), path) != kNamedRecords.end();
}

// The text drop files, each as its hosts write it, in the order the door
// tries them when no name tells the layout; the 1988 record fits anything.
enum class Layout {
  DoorSys,
  ChainTxt,
  SfdoorsDat,
  CallinfoBbs,
  DorinfoDef,
  TribbsSys,
  DoorfileSr,
  XtrnDat,
  JumperDat,
  CurruserBbs,
  Door32Sys,
  // Told by their names alone: too plain, or read only at its facts' bytes.
  UtidoorTxt,
  Exitinfo,
  Record
};

bool fits(Layout layout, std::string_view text) {
  const std::vector<LineSpan> spans = lineSpans(text);
  const auto line = [&](std::size_t number) { return lineNumbered(text, spans, number); };
  const auto numbers = [&](std::size_t first, std::size_t last) {
    for (std::size_t number = first; number <= last; ++number) {
      if (!allDigits(line(number))) return false;
    }
    return true;
  };
  switch (layout) {
    case Layout::DoorSys: {
      // A first line "COM" and a number, with or without its colon.
      std::string_view first = line(1);
      if (!first.empty() && first.back() == ':') first.remove_suffix(1);
      return spans.size() >= 31 && isComPort(first);
    }
    case Layout::ChainTxt:
      return spans.size() >= 30 && allDigits(line(1)) && line(30) == "8N1";
    case Layout::SfdoorsDat:
      return spans.size() >= 30 && allDigits(line(1)) && allDigits(line(5)) && allDigits(line(6)) &&
             !line(10).empty() && (line(10)[0] == 'T' || line(10)[0] == 'F');
    case Layout::CallinfoBbs:
      return spans.size() >= 25 && line(2).size() == 1 && allDigits(line(2)) &&
             (line(6) == "COLOR" || line(6) == "MONO");
    case Layout::DorinfoDef:
      return spans.size() >= 12 && spans.size() <= 16 && isComPort(line(4)) && !line(5).empty() &&
             line(5)[0] >= '0' && line(5)[0] <= '9';
    case Layout::TribbsSys: {
      const auto yesOrNo = [](std::string_view text) { return text == "Y" || text == "N"; };
      return (spans.size() == 18 || spans.size() == 19) && allDigits(line(1)) &&
             allDigits(line(4)) && allDigits(line(7)) && yesOrNo(line(5)) && yesOrNo(line(6));
    }
    case Layout::DoorfileSr: {
      const auto flag = [](std::string_view text) {
        return text == "0" || text == "1" || text == "-1";
      };
      if (!flag(line(2)) || !flag(line(3))) return false;
      if (spans.size() == 9) return numbers(5, 8);
      return spans.size() == 8 && numbers(4, 7);
    }
    case Layout::XtrnDat: {
      const std::string_view ansi = line(10);
      if (spans.size() < 51 || !numbers(7, 9) || !allDigits(line(32)) ||
          (ansi != "Yes" && ansi != "Mono" && ansi != "No")) {
        return false;
      }
      const std::string_view count = line(32);
      std::size_t programs = 0;
      const auto [end, status] =
          std::from_chars(count.data(), count.data() + count.size(), programs);
      return status == std::errc{} && spans.size() - 51 == programs;
    }
    case Layout::JumperDat: {
      for (std::size_t number = 12; number <= 17; ++number) {
        if (line(number) != "TRUE" && line(number) != "FALSE") return false;
      }
      return spans.size() == 17 && allDigits(line(4)) && numbers(8, 11);
    }
    case Layout::CurruserBbs: {
      const std::string_view graphics = line(14);
      return spans.size() == 14 && numbers(2, 3) && numbers(6, 7) && allDigits(line(13)) &&
             line(8) == "N" && line(9) == "8" && line(10) == "1" &&
             (graphics == "ANSI" || graphics == "IBM" || graphics == "NONE");
    }
    case Layout::UtidoorTxt:
      return spans.size() == 5 && numbers(2, 5);
    case Layout::Door32Sys:
      return spans.size() >= 11 && line(1).size() == 1 && allDigits(line(1));
    case Layout::Exitinfo:
    case Layout::Record:
      break;
  }
  return true;
}

Layout layoutOfContent(std::string_view text) {
  for (const Layout layout :
       {Layout::DoorSys, Layout::ChainTxt, Layout::SfdoorsDat, Layout::CallinfoBbs,
        Layout::DorinfoDef, Layout::TribbsSys, Layout::DoorfileSr, Layout::XtrnDat,
        Layout::JumperDat, Layout::CurruserBbs, Layout::Door32Sys}) {
    if (fits(layout, text)) return layout;
  }
  return Layout::Record;
}

// The layout a file's name tells, in any letter case: DORINFO and one or
// two letters or digits then ".DEF", CHAIN.TXT, CALLINFO.BBS, SFDOORS.DAT,
// TRIBBS.SYS, DOORFILE.SR, XTRN.DAT, JUMPER.DAT, CURRUSER.BBS, UTIDOOR.TXT,
// EXITINFO.BBS.
std::optional<Layout> layoutOfName(std::string_view path) {
  std::string name(path.substr(std::min(path.rfind('/') + 1, path.size())));
  for (char& byte : name) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
  if (name == "CHAIN.TXT") return Layout::ChainTxt;
  if (name == "CALLINFO.BBS") return Layout::CallinfoBbs;
  if (name == "SFDOORS.DAT") return Layout::SfdoorsDat;
  if (name == "TRIBBS.SYS") return Layout::TribbsSys;
  if (name == "DOORFILE.SR") return Layout::DoorfileSr;
  if (name == "XTRN.DAT") return Layout::XtrnDat;
  if (name == "JUMPER.DAT") return Layout::JumperDat;
  if (name == "CURRUSER.BBS") return Layout::CurruserBbs;
  if (name == "UTIDOOR.TXT") return Layout::UtidoorTxt;
  if (name == kExitinfoName) return Layout::Exitinfo;
  const std::string_view view = name;
  if ((view.size() == 12 || view.size() == 13) && view.substr(0, 7) == "DORINFO" &&
      view.substr(view.size() - 4) == ".DEF") {
    const std::string_view node = view.substr(7, view.size() - 11);
    if (std::all_of(node.begin(), node.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
      return Layout::DorinfoDef;
    }
  }
  return std::nullopt;
}

// The password's line and the other private lines a text layout holds,
// none of which the door reads.
struct PrivateLines {
  std::size_t password = 0;  // 0: the layout holds none
  std::vector<std::size_t> others;
};

// As its host wrote the file: icy_board's TRIBBS.SYS ("Y" or "N" on line
// 14) has no birth date, its DOORFILE.SR (9 lines) the city on 4 and the
// real name on 9; XTRN.DAT's lines after its programs move down by their
// number, on line 32.
PrivateLines privateLinesOf(Layout layout, std::string_view text) {
  const std::vector<LineSpan> spans = lineSpans(text);
  const auto line = [&](std::size_t number) { return lineNumbered(text, spans, number); };
  switch (layout) {
    case Layout::DoorSys:
      return {14, {12, 13, 32, 33, 34, 50}};
    case Layout::ChainTxt:
      return {0, {5, 6}};
    case Layout::SfdoorsDat:
      return {3, {31, 32}};
    case Layout::CallinfoBbs:
      return {7, {17, 30}};
    case Layout::TribbsSys:
      if (line(14) == "Y" || line(14) == "N") return {3, {8, 9}};
      return {3, {8, 9, 10}};
    case Layout::DoorfileSr:
      if (spans.size() == 9) return {0, {4, 9}};
      return {0, {8}};
    case Layout::XtrnDat: {
      const std::string_view count = line(32);
      std::size_t programs = 0;
      std::from_chars(count.data(), count.data() + count.size(), programs);
      programs = std::min(programs, spans.size());
      return {0, {15, 16, 18, 38 + programs, 39 + programs, 40 + programs, 44 + programs}};
    }
    case Layout::JumperDat:
      return {0, {7}};
    case Layout::CurruserBbs:
      return {0, {4, 5}};
    case Layout::DorinfoDef:
    case Layout::Door32Sys:
    case Layout::UtidoorTxt:
    case Layout::Exitinfo:
    case Layout::Record:
      break;
  }
  return {};
}

// The model's layout for each row of the door's table; nothing for a row
// the model lacks.
std::optional<Layout> modelOf(voskelt::CallerFileLayout layout) {
  using voskelt::CallerFileLayout;
  switch (layout) {
    case CallerFileLayout::DoorSys:
      return Layout::DoorSys;
    case CallerFileLayout::ChainTxt:
      return Layout::ChainTxt;
    case CallerFileLayout::SfdoorsDat:
      return Layout::SfdoorsDat;
    case CallerFileLayout::CallinfoBbs:
      return Layout::CallinfoBbs;
    case CallerFileLayout::DorinfoDef:
      return Layout::DorinfoDef;
    case CallerFileLayout::TribbsSys:
      return Layout::TribbsSys;
    case CallerFileLayout::Door32Sys:
      return Layout::Door32Sys;
    case CallerFileLayout::DoorfileSr:
      return Layout::DoorfileSr;
    case CallerFileLayout::XtrnDat:
      return Layout::XtrnDat;
    case CallerFileLayout::JumperDat:
      return Layout::JumperDat;
    case CallerFileLayout::CurruserBbs:
      return Layout::CurruserBbs;
    case CallerFileLayout::UtidoorTxt:
      return Layout::UtidoorTxt;
    case CallerFileLayout::ExitinfoBbs:
      return Layout::Exitinfo;
    case CallerFileLayout::NewerPcboard:
    case CallerFileLayout::Pcboard1988:
      return Layout::Record;
  }
  return std::nullopt;
}

// A layout added to the door's table and not to the model would go
// unchecked: every run stops until the model states it, its name among
// the files that hold the record.
void requireTheModelOfEveryRow() {
  for (const voskelt::CallerFileReader& row : voskelt::callerFileReaders()) {
    const std::optional<Layout> model = modelOf(row.layout);
    require(model.has_value(), "the fuzz model states every layout of the door's table");
    if (!row.nameTellsLayout) continue;
    std::string name(row.name);
    if (const std::size_t node = name.find('x'); node != std::string::npos) name[node] = '1';
    require(layoutOfName(name) == model, "the fuzz model tells each named layout by its name");
    require(std::find(kNamedRecords.begin(), kNamedRecords.end(), name) != kNamedRecords.end(),
            "the record is written under each name that tells a layout");
  }
}

// The run again with the bytes of the given places of the record swapped
// for others; line ends stay.
RunResult runWithOtherBytes(const Sections& sections, const std::vector<LineSpan>& places) {
  Sections changed = sections;
  for (const LineSpan& place : places) {
    for (std::size_t i = place.offset; i < place.offset + place.length; ++i) {
      char& byte = changed[kRecord][i];
      if (byte != '\n') byte = byte == 'Q' ? 'Z' : 'Q';
    }
  }
  return runOnce(changed);
}

// The run again with the record's password bytes swapped for others; its
// line ends stay, which a refused drop file's count of lines shows.
RunResult runWithOtherPassword(const Sections& sections, std::size_t offset, std::size_t width) {
  return runWithOtherBytes(sections,
                           {{offset, std::min(width, sections[kRecord].size() - offset)}});
}

// The password has no say in the run: with other bytes in its place the
// run comes out the same in every byte.
void requireSameRuns(const RunResult& first, const RunResult& second) {
  require(first.status == second.status && sameSerial(first.serial, second.serial) &&
              sameConsole(first.console, second.console) && first.log == second.log &&
              first.diagnostics == second.diagnostics && first.checkOutputs == second.checkOutputs,
          "the password never leaves the door");
}

// EXITINFO.BBS, told by its name alone (blanks around the path as the
// door drops them), in any letter case.
bool namesExitinfo(std::string_view path) {
  const std::size_t start = path.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  path = path.substr(start, path.find_last_not_of(' ') + 1 - start);
  std::string name(path.substr(std::min(path.rfind('/') + 1, path.size())));
  for (char& byte : name) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
  return name == kExitinfoName;
}

// Where an EXITINFO.BBS of its length holds what the door may read, from
// the hosts' own layouts: the rate word, the name (a Pascal string at 241,
// icy_board's bare text at 238) and the ANSI bytes; and where it holds the
// password or its CRCs.
struct ExitinfoPlaces {
  std::vector<LineSpan> facts;
  std::vector<LineSpan> passwords;
};

ExitinfoPlaces exitinfoPlaces(std::size_t length) {
  if (length < 452) return {};
  if (length == 903) return {{{0, 2}, {238, 39}, {360, 1}, {701, 1}}, {{303, 16}}};
  if (length == 2267) return {{{0, 2}, {238, 35}}, {{613, 4}, {1179, 15}, {1274, 4}}};
  if (length >= 2363) return {{{0, 2}, {238, 39}, {675, 1}}, {{624, 4}, {1210, 16}, {1313, 4}}};
  return {{{0, 2}, {238, 39}, {360, 1}}, {{303, 16}}};
}

// Every byte of the record but those.
std::vector<LineSpan> everyOtherPlace(const std::vector<LineSpan>& facts, std::size_t length) {
  std::vector<LineSpan> others;
  std::size_t from = 0;
  for (const LineSpan& fact : facts) {
    if (fact.offset > from) others.push_back({from, fact.offset - from});
    from = fact.offset + fact.length;
  }
  if (length > from) others.push_back({from, length - from});
  return others;
}

// No byte of an EXITINFO.BBS but its facts' has a say in the run, and no
// output holds five bytes of a password field unless the run with other
// bytes there holds them as well.
void checkExitinfoPromises(const Sections& sections, const RunResult& first) {
  const std::string& record = sections[kRecord];
  const ExitinfoPlaces places = exitinfoPlaces(record.size());
  const RunResult second =
      runWithOtherBytes(sections, everyOtherPlace(places.facts, record.size()));
  constexpr std::size_t kPieceLength = 5;
  const std::vector<std::string> outputs = outputsOf(first);
  const std::vector<std::string> otherOutputs = outputsOf(second);
  for (const LineSpan& field : places.passwords) {
    const std::string_view password = std::string_view(record).substr(field.offset, field.length);
    for (std::size_t i = 0; i + kPieceLength <= password.size(); ++i) {
      const std::string_view piece = password.substr(i, kPieceLength);
      require(!anyHolds(outputs, piece) || anyHolds(otherOutputs, piece),
              "no five bytes of an EXITINFO.BBS password in any output");
    }
  }
  requireSameRuns(first, second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  [[maybe_unused]] static const bool modelChecked = (requireTheModelOfEveryRow(), true);
  const Sections sections = split(std::string_view(reinterpret_cast<const char*>(data), size));
  const RunResult first = runOnce(sections);
  const std::string& record = sections[kRecord];
  // A command naming one of the record's own files as the door
  // configuration makes the record's bytes the configuration's too, whose
  // caller-file path the sysop's line rightly shows.
  if (isRecordFile(first.configPath)) return 0;
  if (namesExitinfo(first.recordPath)) {
    checkExitinfoPromises(sections, first);
    return 0;
  }
  // As far as the door reads it.
  const std::string_view read = std::string_view(record).substr(0, voskelt::kCallerFileLimit);

  // A file its name does not fit is refused unread, so it is held to the
  // promises of the layout its content has.
  const std::optional<Layout> named = layoutOfName(first.recordPath);
  const Layout layout = named && fits(*named, read) ? *named : layoutOfContent(read);
  if (layout != Layout::Record) {
    // No output holds five bytes of the password's line in a row unless
    // the run with other bytes on the private lines holds them as well, and
    // those lines change nothing.
    const PrivateLines lines = privateLinesOf(layout, read);
    const std::vector<LineSpan> spans = lineSpans(read);
    std::vector<LineSpan> places;
    for (const std::size_t number : lines.others) {
      if (number <= spans.size()) places.push_back(spans[number - 1]);
    }
    if (lines.password == 0 || lines.password > spans.size()) {
      if (!places.empty()) requireSameRuns(first, runWithOtherBytes(sections, places));
      return 0;
    }
    const LineSpan passwordLine = spans[lines.password - 1];
    places.push_back(passwordLine);
    const RunResult second = runWithOtherBytes(sections, places);
    const std::string_view password =
        std::string_view(record).substr(passwordLine.offset, passwordLine.length);
    constexpr std::size_t kPieceLength = 5;
    const std::vector<std::string> outputs = outputsOf(first);
    const std::vector<std::string> otherOutputs = outputsOf(second);
    for (std::size_t i = 0; i + kPieceLength <= password.size(); ++i) {
      const std::string_view piece = password.substr(i, kPieceLength);
      require(!anyHolds(outputs, piece) || anyHolds(otherOutputs, piece),
              "no five bytes of a text drop file's password in any output");
    }
    requireSameRuns(first, second);
    return 0;
  }

  if (isNewerRecord(record)) {
    // Offsets 40 to 51 of a newer record hold the password. No output holds
    // five of its bytes in a row, unless the run with other bytes there
    // holds them as well: the caller's name or a text of the door's own may
    // share them.
    constexpr std::size_t kPasswordOffset = 40;
    constexpr std::size_t kPasswordWidth = 12;
    constexpr std::size_t kPieceLength = 5;
    if (record.size() <= kPasswordOffset) return 0;
    const RunResult second = runWithOtherPassword(sections, kPasswordOffset, kPasswordWidth);
    const std::string_view password =
        std::string_view(record).substr(kPasswordOffset, kPasswordWidth);
    const std::vector<std::string> outputs = outputsOf(first);
    const std::vector<std::string> otherOutputs = outputsOf(second);
    for (std::size_t i = 0; i + kPieceLength <= password.size(); ++i) {
      const std::string_view piece = password.substr(i, kPieceLength);
      require(!anyHolds(outputs, piece) || anyHolds(otherOutputs, piece),
              "no five bytes of a newer record's password in any output");
    }
    requireSameRuns(first, second);
    return 0;
  }

  // The password of a 1988 record (field 10, bytes 58 to 69) must not reach
  // the line, the console or the log.
  constexpr std::size_t kPasswordOffset = 58;
  constexpr std::size_t kPasswordWidth = 12;
  if (record.size() > kPasswordOffset) {
    requireSameRuns(first, runWithOtherPassword(sections, kPasswordOffset, kPasswordWidth));
  }
  return 0;
}
