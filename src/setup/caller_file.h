#pragma once

#include <string_view>

#include "setup/caller_facts.h"

namespace voskelt {

// The caller files the door reads, each with a reader of its own.
enum class CallerFileLayout { Door32Sys, DoorSys, NewerPcboard, Pcboard1988 };

// Told apart once, from the content, never the name: the two text layouts
// by their first line and their length, then the two PCBOARD.SYS records
// by their bytes; any other file is read as a 1988 record.
CallerFileLayout layoutOf(std::string_view fileBytes);

CallerFacts callerFacts(CallerFileLayout layout, std::string_view fileBytes, StartForm form);

// Whether a file of neither text layout has the length of a PCBOARD.SYS
// record: 128 bytes, or the 144 and 148 that newer hosts write.
bool hasRecordLength(std::string_view fileBytes);

}  // namespace voskelt
