#include "setup/drop_file.h"

#include <chrono>
#include <optional>
#include <vector>

#include "setup/caller_file.h"
#include "state/door.h"

namespace voskelt {

namespace {

std::optional<int> rankOf(const DirectoryEntry& entry) {
  if (!entry.isPlainFile) return std::nullopt;
  return dropFileRank(entry.name);
}

// Of the files of the latest call, the one whose name ranks first; of the
// same rank, the one modified last, then the lower byte order, so that the
// choice never depends on the listing's order. A file left from an older
// call is never read before a fresh one.
const DirectoryEntry* dropFileOfTheLatestCall(const std::vector<DirectoryEntry>& entries) {
  const std::optional<std::chrono::nanoseconds> oldest = latestCallStart(entries);
  if (!oldest) return nullptr;
  const DirectoryEntry* best = nullptr;
  int bestRank = 0;
  for (const DirectoryEntry& entry : entries) {
    const std::optional<int> rank = rankOf(entry);
    if (!rank || entry.modified < *oldest) continue;
    const bool better =
        best == nullptr || *rank < bestRank ||
        (*rank == bestRank && (entry.modified > best->modified ||
                               (entry.modified == best->modified && entry.name < best->name)));
    if (better) {
      best = &entry;
      bestRank = *rank;
    }
  }
  return best;
}

}  // namespace

bool isDropFile(const DirectoryEntry& entry) { return rankOf(entry).has_value(); }

std::optional<std::chrono::nanoseconds> latestCallStart(
    const std::vector<DirectoryEntry>& entries) {
  std::optional<std::chrono::nanoseconds> newest;
  for (const DirectoryEntry& entry : entries) {
    if (isDropFile(entry) && (!newest || entry.modified > *newest)) newest = entry.modified;
  }
  if (!newest) return std::nullopt;
  using std::chrono::nanoseconds;
  return *newest < nanoseconds::min() + kOneCall ? nanoseconds::min() : *newest - kOneCall;
}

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
  const DirectoryEntry* found = dropFileOfTheLatestCall(entries);
  if (found == nullptr) {
    fail(error::kFileNotFound,
         {path,
          "the directory holds no " + dropFileNamesText() + " (names in any case) among its " +
              std::to_string(entries.size()) + " entries",
          {}});
  }
  state_.recordPath = path.back() == '/' ? path + found->name : path + "/" + found->name;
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
