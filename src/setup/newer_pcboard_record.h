#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/caller_facts.h"

namespace voskelt {

// What the door reads of the PCBOARD.SYS that newer hosts (14.x/15.x and
// today's BBS hosts) write, each as the bytes read. Its password (offsets
// 40 to 51) is never copied, nor is anything else.
struct NewerRecordFields {
  std::string display;       // offset 0: "-1" on
  char graphicsMode = 'N';   // offset 11: 'Y', 'N' or '7'
  std::string portSpeed;     // offset 13: the rate the host opened its port at
  std::string connectSpeed;  // offset 18: digits, "Local", or the connection's kind
  std::string firstName;     // offset 25, padded with blanks or NULs
  // Offset 128, in a record longer than 128 bytes: use ANSI.
  std::optional<char> ansiFlag;

  static NewerRecordFields fromBytes(std::string_view fileBytes);
};

// Whether record 1 is in the newer layout rather than the 1988 one.
bool isNewerRecord(std::string_view fileBytes);

// A newer host writes no PCBOARD.DAT for its doors and knows no /DTE.
CallerFacts newerRecordFacts(std::string_view fileBytes);

// A newer record's text field without the blanks or NULs that pad it.
std::string_view withoutTrailingPadding(std::string_view field);

// Where a newer record keeps its password, which the door never reads.
inline constexpr std::size_t kNewerPasswordOffset = 40;
inline constexpr std::size_t kNewerPasswordWidth = 12;

}  // namespace voskelt
