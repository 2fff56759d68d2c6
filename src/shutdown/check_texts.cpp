/*
 * Words the parts of the check's report that depend on their arguments alone: file ages, the list
 * of other drop files, the command search and the exit status. The current time is passed in, so
 * one report measures each age from the same moment. The command's own status, zero when it can be
 * started, decides the wording in both command texts.
 */
#include "shutdown/check_texts.h"

#include <algorithm>

#include "setup/drop_file.h"

namespace voskelt {

std::string ageText(std::chrono::nanoseconds modified, std::chrono::nanoseconds now) {
  if (modified > now) return "dated ahead of the clock";
  using std::chrono::duration_cast;
  // The casts cut fractions off, and a unit lasts until two of the next: 119 s gives "119 s old",
  // 120 s "2 min old", 47 h 59 min "47 h old" and 48 h "2 d old".
  const auto age = duration_cast<std::chrono::seconds>(now - modified);
  if (age < std::chrono::minutes(2)) return std::to_string(age.count()) + " s old";
  if (age < std::chrono::hours(2)) {
    return std::to_string(duration_cast<std::chrono::minutes>(age).count()) + " min old";
  }
  if (age < std::chrono::hours(48)) {
    return std::to_string(duration_cast<std::chrono::hours>(age).count()) + " h old";
  }
  return std::to_string(duration_cast<std::chrono::hours>(age).count() / 24) + " d old";
}

std::string otherDropFilesText(const std::vector<DirectoryEntry>& entries,
                               std::string_view readName, std::chrono::nanoseconds now) {
  std::vector<const DirectoryEntry*> others;
  for (const DirectoryEntry& entry : entries) {
    if (isDropFile(entry) && entry.name != readName) others.push_back(&entry);
  }
  if (others.empty()) return "none";
  std::sort(others.begin(), others.end(), [](const DirectoryEntry* a, const DirectoryEntry* b) {
    // Equal times fall back to the name, so the order does not hang on how the directory was read.
    return a->modified != b->modified ? a->modified > b->modified : a->name < b->name;
  });
  // Taken from all entries, the file read included, not from `others` alone. The dereference below
  // relies on at least one drop file being there, which the return above ensures.
  const std::optional<std::chrono::nanoseconds> callStart = latestCallStart(entries);
  std::string text;
  for (const DirectoryEntry* entry : others) {
    if (!text.empty()) text += "; ";
    text += entry->name + ", " + ageText(entry->modified, now) +
            (entry->modified >= *callStart ? ", of the call" : ", left out as older");
  }
  return text;
}

std::string commandText(const std::optional<CommandSearch>& command) {
  if (!command) return "none (no \"--\" on the command line)";
  if (command->notStartedStatus == 0) return command->found + ", which can be started";
  const std::string name = command->name.empty() ? "" : command->name + " ";
  return name + "cannot be started: " + command->reason + " (status " +
         std::to_string(command->notStartedStatus) + ")";
}

std::string statusText(int status, const std::optional<CommandSearch>& command) {
  std::string text = std::to_string(status) + ", ";
  switch (status) {
    // 126 and 127 are the command's statuses, which checkStatus gives only when the run itself
    // would end with 0, so the greeting still goes out.
    case 0:
    case 126:
    case 127:
      text += "the greeting would be sent";
      break;
    case 1:
      text += "an error would be reported and logged";
      break;
    case 2:
      text += "the port name would be refused";
      break;
    case 3:
      // Returns early because no command follows a lost carrier, whatever its search found; after
      // 1 or 2 it still does.
      return text + "the caller's carrier would be found lost" +
             (command ? "; no COMMAND follows" : "");
    default:
      break;
  }
  if (!command) return text;
  return text + (command->notStartedStatus == 0 ? ", then COMMAND would start"
                                                : ", but COMMAND would not start");
}

}  // namespace voskelt
