#include <algorithm>
#include <cstdint>
#include <span>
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
// The caller file of a layout read only in part: its bytes where the reader
// reads them, zeros elsewhere, as far as a caller file is read. A failure's
// words go in `reason`.
ErrorNumber readCallerFileParts(FileSystem& files, const std::string& path,
                                const CallerFileReader& reader, std::string& bytes,
                                std::string& reason) {
  std::unique_ptr<BinaryFile> file;
  if (const ErrorNumber failed = files.openBinary(path, file)) {
    reason = files.failureReason();
    return failed;
  }
  const std::uint64_t size = file->size();
  bytes.assign(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCallerFileLimit)), '\0');
  for (const ByteRange& range : reader.bytesRead(size)) {
    if (range.offset >= bytes.size()) continue;
    const auto offset = static_cast<std::size_t>(range.offset);
    const std::span<char> place =
        std::span<char>(bytes).subspan(offset, std::min(range.length, bytes.size() - offset));
    std::size_t got = 0;
    if (const ErrorNumber failed = file->readAt(range.offset, place, got)) {
      reason = file->failureReason();
      return failed;
    }
  }
  return error::kNone;
}

}  // namespace

void Door::readDoorConfig() {
  const std::string& path = state_.configPath;
  std::unique_ptr<TextFile> file;
  if (const ErrorNumber failed = platform_.files.openText(path, file)) {
    // Tested only after openText has refused the path, so that the run ends with the error number
    // openText gave.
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
  // The third item is never used, but a configuration that ends before it still fails here.
  for (std::string* item : {&state_.portName, &recordPathAsRead, &discarded}) {
    ++itemNumber;
    if (const ErrorNumber failed = file->readItem(*item)) {
      fail(failed, readFailure(path,
                               "cannot read item " + std::to_string(itemNumber) +
                                   " of the door configuration",
                               *file));
    }
  }
  // Set before the path is checked, so that a failure below is reported with the caller's port
  // known. Only this copy is normalized; state_.portName stays as read until normalizePortName.
  platform_.diagnostics.setCallerPort(normalizedPortName(state_.portName));

  // The host configuration lies beside the caller file, with "DAT" in place
  // of the last three characters of the path as read, trailing blanks and all.
  constexpr std::string_view kHostConfigTail = "DAT";
  // This also protects the replace below, whose unsigned start position would wrap round for a
  // shorter path.
  if (recordPathAsRead.size() < kHostConfigTail.size()) {
    fail(error::kIllegalFunctionCall,
         {path,
          "the caller record path \"" + recordPathAsRead + "\" is shorter than 3 characters",
          {}});
  }
  state_.hostConfigPath = recordPathAsRead;
  // "PCBOARD.SYS" gives "PCBOARD.DAT", but with one trailing blank the last three characters are
  // "YS " and the result is "PCBOARD.SDAT". That is why the path is trimmed only afterwards, for
  // recordPath.
  state_.hostConfigPath.replace(recordPathAsRead.size() - kHostConfigTail.size(),
                                kHostConfigTail.size(), kHostConfigTail);
  file.reset();

  state_.recordPath = trimTrailingBlanks(recordPathAsRead);
}

Door::Diagnosis Door::notALayout(std::string_view bytes, bool readWhole, const std::string& layout,
                                 std::string shapes) const {
  std::string content = std::to_string(bytes.size()) + " bytes";
  // A file read only in part has lines the door never counted.
  if (readWhole) {
    const std::size_t lines = textLines(bytes, kCallerFileLimit).size();
    content += " in " + std::to_string(lines) + (lines == 1 ? " line" : " lines");
  }
  return {state_.recordPath, "not " + layout + ": " + content, std::move(shapes)};
}

void Door::readCallerRecord() {
  // A name the hosts give one layout alone is that layout's; any other
  // file is told by its content.
  const std::optional<CallerFileLayout> named = layoutNamed(state_.recordPath);
  const CallerFileReader* namedReader = named ? &callerFileReader(*named) : nullptr;
  const bool readWhole = namedReader == nullptr || namedReader->bytesRead == nullptr;
  std::string bytes;
  if (!readWhole) {
    std::string reason;
    if (const ErrorNumber failed =
            readCallerFileParts(platform_.files, state_.recordPath, *namedReader, bytes, reason)) {
      fail(failed, {state_.recordPath, "cannot read the caller record", std::move(reason)});
    }
  } else if (const ErrorNumber failed = platform_.files.readCallerFile(state_.recordPath, bytes)) {
    fail(failed, fileFailure(state_.recordPath, "cannot read the caller record", platform_.files));
  }
  if (namedReader != nullptr && !namedReader->fits(bytes)) {
    const std::string given = "the layout its name gives, " + std::string(namedReader->name);
    fail(error::kIllegalFunctionCall,
         notALayout(bytes, readWhole, given, std::string(namedReader->shape)));
  }
  // Told from the content only where the name does not tell it.
  const CallerFileLayout layout = named ? *named : layoutOf(bytes);
  const bool fromDropFile = state_.dropFileForm == 1;
  if (fromDropFile && layout == CallerFileLayout::Pcboard1988 && !hasRecordLength(bytes)) {
    fail(error::kIllegalFunctionCall, notALayout(bytes, true, "a drop file", dropFileShapesText()));
  }
  state_.callerFacts =
      callerFacts(layout, bytes, fromDropFile ? StartForm::DropFile : StartForm::DoorConfiguration);
  if (check_) check_->layout = layout;
  const CallerFacts& facts = state_.callerFacts;
  state_.localDisplay = facts.localDisplay ? 1 : 0;
  state_.ansiGraphics = facts.ansiGraphics ? 1 : 0;
}

}  // namespace voskelt
