#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace voskelt {

// The two layouts of the host's caller file (caller_record.cpp tells them
// apart): the 1988 host's record of 23 fields, and the record that newer
// hosts (14.x/15.x and today's BBS hosts) write.
enum class RecordLayout { Pcboard1988, Newer };

// What the door reads of a newer record, each as the bytes read. Its
// password (offsets 40 to 51) is never copied, nor is anything else.
struct NewerRecordFields {
  std::string display;       // offset 0: "-1" on
  char graphicsMode = 'N';   // offset 11: 'Y', 'N' or '7'
  std::string portSpeed;     // offset 13: the rate the host opened its port at
  std::string connectSpeed;  // offset 18: digits, "Local", or the connection's kind
  std::string firstName;     // offset 25, padded with blanks or NULs
  // Offset 128, in a record longer than 128 bytes: use ANSI.
  std::optional<char> ansiFlag;
};

// Record 1 of the host's caller file. A 1988 record is cut into its 23
// fixed fields, each kept as the bytes read, the binary ones never decoded;
// a newer record gives only the fields the door reads.
struct CallerRecord {
  static constexpr int kFieldCount = 23;

  RecordLayout layout = RecordLayout::Pcboard1988;
  // The 1988 layout's fields; empty for a newer record.
  std::array<std::string, kFieldCount> fields;
  // A newer record's fields; empty for a 1988 record.
  NewerRecordFields newer;

  // Field `number` of a 1988 record, counted from 1 as the layout numbers them.
  [[nodiscard]] const std::string& field(int number) const { return fields.at(number - 1); }

  // `pastRecord`: the file's bytes after the first 128.
  static CallerRecord fromBytes(const Record& bytes, std::string_view pastRecord);
};

namespace caller_field {
inline constexpr int kLocalDisplay = 1;
inline constexpr int kConnectRate = 6;
inline constexpr int kFirstName = 8;
inline constexpr int kAnsiGraphics = 9;
inline constexpr int kPassword = 10;
inline constexpr int kOpeningRateUnderDte = 22;
}  // namespace caller_field

// A newer record's text field without the blanks or NULs that pad it.
std::string_view withoutTrailingPadding(std::string_view field);

// Where a newer record keeps its password, which the door never reads.
inline constexpr std::size_t kNewerPasswordOffset = 40;
inline constexpr std::size_t kNewerPasswordWidth = 12;

}  // namespace voskelt
