#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "setup/door32_sys.h"
#include "setup/door_sys.h"
#include "setup/text_lines.h"
#include "state/door.h"

namespace voskelt {

namespace {

// The drop files a node directory may hold, in the order that wins a tie.
constexpr std::array<std::string_view, 3> kDropFileNames = {"DOOR32.SYS", "DOOR.SYS",
                                                            "PCBOARD.SYS"};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Where in kDropFileNames the entry's name stands; nothing for another name.
std::optional<std::size_t> dropFileRank(const DirectoryEntry& entry) {
  if (!entry.isPlainFile) return std::nullopt;
  for (std::size_t rank = 0; rank < kDropFileNames.size(); ++rank) {
    if (sameIgnoringCase(entry.name, kDropFileNames[rank])) return rank;
  }
  return std::nullopt;
}

// The one modified last; on a tie the name that stands first, then the
// lower byte order, so that the choice never depends on the listing's order.
const DirectoryEntry* latestDropFile(const std::vector<DirectoryEntry>& entries) {
  const DirectoryEntry* best = nullptr;
  std::size_t bestRank = 0;
  for (const DirectoryEntry& entry : entries) {
    const std::optional<std::size_t> rank = dropFileRank(entry);
    if (!rank) continue;
    const bool better = best == nullptr || entry.modified > best->modified ||
                        (entry.modified == best->modified &&
                         (*rank < bestRank || (*rank == bestRank && entry.name < best->name)));
    if (better) {
      best = &entry;
      bestRank = *rank;
    }
  }
  return best;
}

}  // namespace

// Taken first, so that no sysop's line of a failure to come reaches a
// caller whose terminal is also the door's standard error.
void Door::takeStandardOutputLine() {
  if (platform_.handedLine.takeOver(std::nullopt) != error::kNone) return;
  state_.lineHandedOver = 1;
  platform_.diagnostics.setCallerPort("COM1");
}

// The drop file names no port: the host's line is COM1, its UART addresses
// those of COM1, so the carrier watch and DTR work as on a configured port.
void Door::findDropFile() {
  state_.portName = "COM1";
  const std::string& path = state_.dropFilePath;
  if (path.empty()) {
    fail(error::kBadFileName, {{},
                               "the command line names no drop file",
                               "the host starts the door as \"voskelt --drop-file PATH "
                               "DOOR-NAME\"; voskelt --help tells more"});
  }
  if (!platform_.files.isDirectory(path)) {
    state_.recordPath = path;
    return;
  }
  std::vector<DirectoryEntry> entries;
  if (const ErrorNumber failed = platform_.files.readDirectory(path, entries)) {
    fail(failed, fileFailure(path, "cannot read the directory of the drop file", platform_.files));
  }
  const DirectoryEntry* found = latestDropFile(entries);
  if (found == nullptr) {
    fail(error::kFileNotFound,
         {path,
          "the directory holds no DOOR32.SYS, DOOR.SYS or PCBOARD.SYS (names in any case) among "
          "its " +
              std::to_string(entries.size()) + " entries",
          {}});
  }
  state_.recordPath = path.back() == '/' ? path + found->name : path + "/" + found->name;
}

Door::Diagnosis Door::notADropFile(std::string_view bytes) const {
  const std::size_t lines = textLines(bytes, kCallerFileLimit).size();
  return {state_.recordPath,
          "not a drop file: " + std::to_string(bytes.size()) + " bytes in " +
              std::to_string(lines) + (lines == 1 ? " line" : " lines"),
          "a DOOR32.SYS has " + std::to_string(kDoor32SysLines) + " lines or more, a DOOR.SYS " +
              std::to_string(kDoorSysLines) +
              ", each with its own first line, and a PCBOARD.SYS is 128, 144 or 148 bytes long"};
}

// Asked again when the drop file names a handle, even with standard output
// taken: the caller's own socket comes first.
void Door::takeHandedLine() {
  const std::optional<int> handle = state_.callerFacts.socketHandle;
  if (state_.lineHandedOver == 1 && !handle) return;
  HandedLine& line = platform_.handedLine;
  if (const ErrorNumber failed = line.takeOver(handle)) {
    fail(failed, {state_.recordPath, "no caller's line was handed over with the drop file",
                  line.failureReason()});
  }
  state_.lineHandedOver = 1;
  platform_.diagnostics.setCallerPort("COM1");
}

}  // namespace voskelt
