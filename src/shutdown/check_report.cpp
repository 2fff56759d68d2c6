#include <string>
#include <utility>
#include <vector>

#include "setup/caller_file.h"
#include "setup/name_texts.h"
#include "shutdown/check_texts.h"
#include "state/door.h"

// voskelt --check: the run up to the greeting as it is, then a plain report
// of what it found in the greeting's place. The steps before tell the
// check nothing of their own: `check_` makes the sysop's lines, the notices
// and the error log stay in (sysop_diagnostic.cpp, send.cpp, port_setup.cpp,
// exit_sequence.cpp), and this file tells what they would have said.

namespace voskelt {

namespace {

// The greeting's first step, whose place the report takes.
constexpr LineLabel kReport = label::kGreetingFormFeed;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kProgramPrefix = "voskelt: ";

std::string yesOrNo(bool flag) { return flag ? "yes" : "no"; }

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(kLineEnd);
  return text;
}

std::string layoutName(CallerFileLayout layout) {
  std::string name(callerFileReader(layout).name);
  if (layout == CallerFileLayout::NewerPcboard) name += ", the newer layout";
  if (layout == CallerFileLayout::Pcboard1988) name += ", the 1988 layout";
  return name;
}

}  // namespace

void Door::checkOnly(std::optional<CommandSearch> command) {
  check_.emplace();
  check_->command = std::move(command);
}

// The first write to the caller is the report, where the greeting's would
// have been: on the line after the carrier test, or on the console alone
// for a local login.
void Door::writeReport() {
  state_.currentLabel = kReport;
  const bool onLine = state_.localMode == 0;
  if (onLine) {
    check_->callerLine = callerLineText();
    checkCarrier();
  }
  const std::vector<std::string> lines = reportLines();
  const std::string text = joinedLines(lines);
  if (onLine) {
    if (const ErrorNumber failed = state_.serialChannel.write(text)) {
      fail(failed, lineFailure("cannot write the check's report to the caller's line"));
    }
  } else {
    for (const std::string& line : lines) platform_.console.printLine(line);
  }
  check_->reportShown = true;
  platform_.diagnostics.copyReport(text, !onLine);
  runExitSequence();
}

// A run that ended before its greeting shows its notices on the console,
// the line closed by then: the report goes there.
void Door::showReportOnConsole() {
  const std::vector<std::string> lines = reportLines();
  for (const std::string& line : lines) platform_.console.printLine(line);
  check_->reportShown = true;
  platform_.diagnostics.copyReport(joinedLines(lines), true);
}

std::vector<std::string> Door::reportLines() {
  FileSystem& files = platform_.files;
  std::vector<std::string> lines;
  lines.emplace_back(
      "voskelt --check: what this run would do; no file written, no COMMAND started");
  const bool appendable = files.couldAppend(kErrorLogName);
  lines.push_back("Door directory: " + files.currentDirectory() + "; " + kErrorLogName +
                  (appendable ? " can" : " cannot") + " be appended there as " + files.userName() +
                  (appendable ? "" : ": " + files.failureReason()));
  lines.push_back("Failure reasons go to: " + platform_.diagnostics.destination());
  addCallerFileLines(lines);

  const CallerFacts& facts = state_.callerFacts;
  lines.push_back(!check_->layout
                      ? std::string("Layout: not read")
                      : "Layout: " + layoutName(*check_->layout) + "; first name \"" +
                            facts.firstName + "\", ANSI " + yesOrNo(facts.ansiGraphics) +
                            ", rate " + facts.connectRate + ", local login " +
                            yesOrNo(facts.localLogin));
  lines.push_back("Caller's line: " +
                  (check_->callerLine.empty() ? callerLineText() : check_->callerLine));
  lines.push_back("Command: " + commandText(check_->command));

  if (check_->sysopLines.empty()) lines.emplace_back("Failure: none");
  for (std::string_view line : check_->sysopLines) {
    if (line.substr(0, kProgramPrefix.size()) == kProgramPrefix) {
      line.remove_prefix(kProgramPrefix.size());
    }
    lines.push_back("Failure: " + std::string(line));
  }
  if (state_.errorNumber != error::kNone) {
    // Appended, not added with +: g++ 12 warns falsely of such a chain.
    std::string logged(kErrorLogName);
    logged.append(" would get: \"").append(errorLogLine()).append("\"");
    lines.push_back(std::move(logged));
  }
  lines.push_back("Status: " + statusText(checkStatus(), check_->command));
  for (std::string& line : lines) line = shownSafely(line);
  return lines;
}

// The caller file and the other drop files of its directory, each with its
// age: the one read is not always the one the sysop expects.
void Door::addCallerFileLines(std::vector<std::string>& lines) {
  FileSystem& files = platform_.files;
  const std::string& path = state_.recordPath;
  std::string directory;
  std::string name;
  if (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  } else if (state_.dropFileForm == 1 && files.isDirectory(state_.dropFilePath)) {
    directory = state_.dropFilePath;
  }
  std::vector<DirectoryEntry> entries;
  std::string unreadable;  // why the directory cannot be read
  if (!directory.empty() && files.readDirectory(directory, entries) != error::kNone) {
    unreadable = files.failureReason();
  }
  const std::chrono::nanoseconds now = platform_.clock.now();

  std::string fileLine = "Caller file: ";
  if (path.empty()) {
    fileLine += "none found";
  } else {
    fileLine += path;
    const DirectoryEntry* entry = nullptr;
    for (const DirectoryEntry& candidate : entries) {
      if (candidate.name == name && candidate.isPlainFile) entry = &candidate;
    }
    if (!unreadable.empty()) {
      fileLine += ", in a directory that cannot be read";
    } else {
      fileLine += entry == nullptr ? ", not found there" : ", " + ageText(entry->modified, now);
    }
  }
  lines.push_back(std::move(fileLine));

  if (directory.empty()) {
    lines.emplace_back("Other drop files: no directory to look in");
  } else {
    lines.push_back("Other drop files in " + (directory == "." ? "the door directory" : directory) +
                    ": " +
                    (unreadable.empty() ? otherDropFilesText(entries, name, now)
                                        : "the directory cannot be read: " + unreadable));
  }
}

std::string Door::callerLineText() const {
  if (state_.localMode == 1) {
    return "none: a local login, the greeting shows on the console alone";
  }
  const std::string line = state_.serialChannel.lineDescription();
  if (state_.portOpen != 1 || line.empty()) return "not opened";
  const std::string chosen = state_.dropFileForm == 1
                                 ? platform_.handedLine.choice()
                                 : state_.configPath + " names " + shownPortName(state_.portName);
  return line + "; chosen: " + chosen;
}

// The run's own status where it would fail, else the command's where that
// could not be started.
int Door::checkStatus() const {
  const int run = exitStatus();
  if (run != exit_status::kNormal) return run;
  if (check_->command && check_->command->notStartedStatus != 0) {
    return check_->command->notStartedStatus;
  }
  return exit_status::kNormal;
}

}  // namespace voskelt
