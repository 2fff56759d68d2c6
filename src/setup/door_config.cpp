#include <utility>

#include "state/door.h"

namespace voskelt {

namespace {
constexpr std::string_view kHowTheDoorStarts =
    "the host starts the door in its directory as \"voskelt CONFIG/DOOR-NAME\"; "
    "voskelt --help tells more";
constexpr std::string_view kNoSlashInThePath =
    " (the path cannot hold a \"/\": the text after the first \"/\" is the door name, "
    "and the host starts the door in its directory)";
}  // namespace

void Door::readDoorConfig() {
  const std::string& path = state_.configPath;
  std::unique_ptr<TextFile> file;
  if (const ErrorNumber failed = platform_.files.openText(path, file)) {
    if (path.empty()) {
      fail(failed,
           {{}, "the command line names no door configuration", std::string(kHowTheDoorStarts)});
    }
    Diagnosis diagnosis = fileFailure(path, "cannot open the door configuration", platform_.files);
    // A full path on the command line was cut at its first "/".
    if (state_.doorName.find('/') != std::string::npos) diagnosis.reason += kNoSlashInThePath;
    fail(failed, std::move(diagnosis));
  }

  std::string recordPathAsRead;
  std::string discarded;
  int itemNumber = 0;
  for (std::string* item : {&state_.portName, &recordPathAsRead, &discarded}) {
    ++itemNumber;
    if (const ErrorNumber failed = file->readItem(*item)) {
      fail(failed, readFailure(path,
                               "cannot read item " + std::to_string(itemNumber) +
                                   " of the door configuration",
                               *file));
    }
  }
  platform_.diagnostics.setCallerPort(normalizedPortName(state_.portName));

  // The host configuration lies beside the caller file, with "DAT" in place
  // of the last three characters of the path as read, trailing blanks and all.
  constexpr std::string_view kHostConfigTail = "DAT";
  if (recordPathAsRead.size() < kHostConfigTail.size()) {
    fail(error::kIllegalFunctionCall,
         {path,
          "the caller record path \"" + recordPathAsRead + "\" is shorter than 3 characters",
          {}});
  }
  state_.hostConfigPath = recordPathAsRead;
  state_.hostConfigPath.replace(recordPathAsRead.size() - kHostConfigTail.size(),
                                kHostConfigTail.size(), kHostConfigTail);
  file.reset();

  state_.recordPath = trimTrailingBlanks(recordPathAsRead);
}

namespace {

// Offset 128 of a longer record decides when it holds a flag, as a byte or
// as a digit; else the graphics mode does ('7' is a 7-bit line with
// graphics).
int usesAnsi(const NewerRecordFields& record) {
  if (record.ansiFlag) {
    const char flag = *record.ansiFlag;
    if (flag == 1 || flag == '1') return 1;
    if (flag == 0 || flag == '0') return 0;
  }
  return record.graphicsMode == 'Y' || record.graphicsMode == '7' ? 1 : 0;
}

}  // namespace

void Door::readCallerRecord() {
  Record bytes{};
  std::string pastRecord;
  if (const ErrorNumber failed =
          platform_.files.readFirstRecord(state_.recordPath, bytes, pastRecord)) {
    fail(failed, fileFailure(state_.recordPath, "cannot read the caller record", platform_.files));
  }
  state_.callerRecord = CallerRecord::fromBytes(bytes, pastRecord);
  const CallerRecord& record = state_.callerRecord;
  if (record.layout == RecordLayout::Newer) {
    state_.localDisplay = record.newer.display == "-1" ? 1 : 0;
    state_.ansiGraphics = usesAnsi(record.newer);
    state_.firstName = withoutTrailingPadding(record.newer.firstName);
    return;
  }
  state_.localDisplay = record.field(caller_field::kLocalDisplay) == "-1" ? 1 : 0;
  state_.ansiGraphics = record.field(caller_field::kAnsiGraphics) == "-1" ? 1 : 0;
  state_.firstName = trimTrailingBlanks(record.field(caller_field::kFirstName));
}

}  // namespace voskelt
