#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/files.h"

namespace voskelt {

// A host writes all its drop files for a call together: those of a node
// directory modified this long before the newest are that call's.
inline constexpr std::chrono::seconds kOneCall{10};

// The earliest modification time of the latest call's drop files among
// `entries`; nothing when they hold no drop file.
std::optional<std::chrono::nanoseconds> latestCallStart(const std::vector<DirectoryEntry>& entries);

// Whether the entry is a plain file by a drop file's name.
bool isDropFile(const DirectoryEntry& entry);

}  // namespace voskelt
