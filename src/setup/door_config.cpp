#include <utility>

#include "platform/files.h"
#include "setup/caller_file.h"
#include "setup/name_texts.h"
#include "setup/text_lines.h"
#include "state/door.h"
#include "state/trailing_blanks.h"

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

Door::Diagnosis Door::notALayout(std::string_view bytes, const std::string& layout,
                                 std::string shapes) const {
  const std::size_t lines = textLines(bytes, kCallerFileLimit).size();
  return {state_.recordPath,
          "not " + layout + ": " + std::to_string(bytes.size()) + " bytes in " +
              std::to_string(lines) + (lines == 1 ? " line" : " lines"),
          std::move(shapes)};
}

void Door::readCallerRecord() {
  std::string bytes;
  if (const ErrorNumber failed = platform_.files.readCallerFile(state_.recordPath, bytes)) {
    fail(failed, fileFailure(state_.recordPath, "cannot read the caller record", platform_.files));
  }
  // A name the hosts give one layout alone is that layout's; any other
  // file is told by its content.
  const std::optional<CallerFileLayout> named = layoutNamed(state_.recordPath);
  if (named) {
    const CallerFileReader& reader = callerFileReader(*named);
    if (!reader.fits(bytes)) {
      fail(error::kIllegalFunctionCall,
           notALayout(bytes, "the layout its name gives, " + std::string(reader.name),
                      std::string(reader.shape)));
    }
  }
  // Told from the content only where the name does not tell it.
  const CallerFileLayout layout = named ? *named : layoutOf(bytes);
  const bool fromDropFile = state_.dropFileForm == 1;
  if (fromDropFile && layout == CallerFileLayout::Pcboard1988 && !hasRecordLength(bytes)) {
    fail(error::kIllegalFunctionCall, notALayout(bytes, "a drop file", dropFileShapesText()));
  }
  state_.callerFacts =
      callerFacts(layout, bytes, fromDropFile ? StartForm::DropFile : StartForm::DoorConfiguration);
  if (check_) check_->layout = layout;
  const CallerFacts& facts = state_.callerFacts;
  state_.localDisplay = facts.localDisplay ? 1 : 0;
  state_.ansiGraphics = facts.ansiGraphics ? 1 : 0;
}

}  // namespace voskelt
