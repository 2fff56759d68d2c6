#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_search.h"
#include "platform/files.h"

namespace voskelt {

// The texts of voskelt --check's report that need no run.

// How old a file modified at `modified` is at `now`: "12 s", "5 min",
// "3 h", "2 d"; "dated ahead of the clock" for a time after `now`.
std::string ageText(std::chrono::nanoseconds modified, std::chrono::nanoseconds now);

// The drop files among `entries` but the one named `readName`, newest
// first, each with its age and whether it is of the latest call or left out
// as older; "none" when there are none.
std::string otherDropFilesText(const std::vector<DirectoryEntry>& entries,
                               std::string_view readName, std::chrono::nanoseconds now);

// The search for the command after "--" as the report tells it.
std::string commandText(const std::optional<CommandSearch>& command);

// What the check's exit status means, and whether the command would follow.
std::string statusText(int status, const std::optional<CommandSearch>& command);

}  // namespace voskelt
