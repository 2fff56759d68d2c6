#include <utility>

#include "setup/caller_file.h"
#include "setup/name_texts.h"
#include "state/door.h"

namespace voskelt {

namespace {
constexpr std::string_view kHowTheDoorStarts =
    "the host starts the door in its directory as \"voskelt CONFIG/DOOR-NAME\", or with "
    "its drop file as \"voskelt --drop-file PATH DOOR-NAME\"; voskelt --help tells more";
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

void Door::readCallerRecord() {
  std::string bytes;
  if (const ErrorNumber failed = platform_.files.readCallerFile(state_.recordPath, bytes)) {
    fail(failed, fileFailure(state_.recordPath, "cannot read the caller record", platform_.files));
  }
  const CallerFileLayout layout = layoutOf(bytes);
  const bool fromDropFile = state_.dropFileForm == 1;
  if (fromDropFile && layout == CallerFileLayout::Pcboard1988 && !hasRecordLength(bytes)) {
    fail(error::kIllegalFunctionCall, notADropFile(bytes));
  }
  state_.callerFacts =
      callerFacts(layout, bytes, fromDropFile ? StartForm::DropFile : StartForm::DoorConfiguration);
  const CallerFacts& facts = state_.callerFacts;
  state_.localDisplay = facts.localDisplay ? 1 : 0;
  state_.ansiGraphics = facts.ansiGraphics ? 1 : 0;
  state_.firstName = facts.firstName;
}

}  // namespace voskelt
