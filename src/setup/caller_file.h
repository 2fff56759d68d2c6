#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "setup/caller_facts.h"

namespace voskelt {

// The caller files the door reads, each with a reader of its own.
enum class CallerFileLayout {
  Door32Sys,
  DoorSys,
  DorinfoDef,
  ChainTxt,
  CallinfoBbs,
  SfdoorsDat,
  ExitinfoBbs,
  NewerPcboard,
  Pcboard1988
};

// One layout and its reader: a row of the table of readers.
struct CallerFileReader {
  CallerFileLayout layout;
  // As the sysop's lines name the file, and as a node directory holds it,
  // in any letter case; an "x" stands for the node's one or two letters or
  // digits.
  std::string_view name;
  // Whether a file of this name is of this layout, whatever its content
  // is: then the content must fit.
  bool nameTellsLayout;
  // Among the drop files of one call in a node directory, the lowest rank
  // is read.
  int rankInDirectory;
  // What the file must be, for the sysop's line of one that is no drop
  // file; empty where another row of the same name says it.
  std::string_view shape;
  bool (*fits)(std::string_view fileBytes);
  CallerFacts (*facts)(std::string_view fileBytes);
  // For a layout whose file is read only in part, where a file of the
  // given size is read; `fits` and `facts` then get its bytes there, in
  // their places, and zeros elsewhere. Such a layout is told by its name
  // alone. Null: the file is read whole.
  std::span<const ByteRange> (*bytesRead)(std::uint64_t fileSize) = nullptr;
};

// In the order their tests are tried: a file whose name tells no layout
// is of the first layout read whole that it fits. The last row, the 1988 record, fits any
// file.
std::span<const CallerFileReader> callerFileReaders();

const CallerFileReader& callerFileReader(CallerFileLayout layout);

// The layout the name of the path's file tells; nothing for a name that
// tells none.
std::optional<CallerFileLayout> layoutNamed(std::string_view path);

CallerFileLayout layoutOf(std::string_view fileBytes);

// The reader's facts, and the rules every layout shares: in the drop-file
// form the caller is on the line handed over, whatever the file's local
// mark, and the 1988 host's rules are its door configuration's only.
CallerFacts callerFacts(CallerFileLayout layout, std::string_view fileBytes, StartForm form);

// The rank of a drop file that a node directory may hold by this name, in
// any letter case; nothing for another name.
std::optional<int> dropFileRank(std::string_view fileName);

// The drop files' names, in their rank in a directory: "DOOR32.SYS,
// DOOR.SYS or PCBOARD.SYS".
std::string dropFileNamesText();

// What each drop file must be, in the same order.
std::string dropFileShapesText();

// Whether a file of neither text layout has the length of a PCBOARD.SYS
// record: 128 bytes, or the 144 and 148 that newer hosts write.
bool hasRecordLength(std::string_view fileBytes);

}  // namespace voskelt
