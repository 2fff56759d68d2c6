#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/line_texts.h"
#include "state/caller_facts.h"

namespace voskelt {

// A yes-or-no fact that one line of a text layout tells.
struct LineMark {
  enum class Match {
    WholeLine,     // the line is one of the words
    LineStart,     // the line begins with one of them
    AnyOtherText,  // the line is none of them
  };
  std::size_t line = 0;  // from 1; 0 where the layout has no such line
  std::span<const std::string_view> words = {};
  Match match = Match::WholeLine;
};

// The lines of a text layout that the door reads, each counted from 1, and
// the private ones it never reads.
struct FactLines {
  // The name greeted is the first word of this line, or of the other one
  // where this one is empty.
  std::size_t nameLine = 0;
  std::size_t nameLineWhenEmpty = 0;
  LineMark ansi = {};
  std::size_t rateLine = 0;
  RateEnd rateEnd = RateEnd::TextEnd;
  // Read where the rate's line gives no positive number; 0: none.
  std::size_t rateLineWhenNone = 0;
  // The line that holds a count of lines the host writes before the
  // rate's line (XTRN.DAT's programs): they move the rate's line and the
  // `movedPrivateLines` down by that many, and nothing before them;
  // 0: nothing moves.
  std::size_t movingCountLine = 0;
  // As the file marks it; `callerFacts` keeps it in the door-configuration
  // form only. No line: never a local login.
  LineMark localLogin = {};
  // No line: the console always echoes.
  LineMark localDisplay = {};
  // The descriptor of the caller's socket; 0 where the layout names none.
  std::size_t socketLine = 0;
  std::size_t passwordLine = 0;  // 0: the layout holds no password
  std::span<const std::size_t> privateLines = {};
  std::span<const std::size_t> movedPrivateLines = {};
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
  // A text layout's facts, read from their lines.
  std::optional<FactLines> text = std::nullopt;
  // A host's own variant of the text layout, told by the file's lines, has
  // its facts on these lines instead.
  bool (*isVariant)(const std::vector<std::string_view>& lines) = nullptr;
  FactLines variantText = {};
  // False for a layout too plain to be told by its lines, or read only in
  // part: a file is then of it only by its name.
  bool contentTellsLayout = true;
  // A binary layout's reader.
  CallerFacts (*binaryFacts)(std::string_view fileBytes) = nullptr;
  // For a layout whose file is read only in part, where a file of the
  // given size is read; `fits` and `binaryFacts` then get its bytes there, in
  // their places, and zeros elsewhere. Such a layout is told by its name
  // alone. Null: the file is read whole.
  std::span<const ByteRange> (*bytesRead)(std::uint64_t fileSize) = nullptr;
};

// In the order their tests are tried: a file whose name tells no layout
// is of the first layout whose content tells it that it fits. The last
// row, the 1988 record, fits any file.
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
