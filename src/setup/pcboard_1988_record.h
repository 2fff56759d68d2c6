#pragma once

#include <array>
#include <string>
#include <string_view>

#include "state/caller_facts.h"

namespace voskelt {

// The 1988 host's PCBOARD.SYS: record 1, 128 bytes cut into 23 fixed
// fields, each kept as the bytes read, the binary ones never decoded. A
// short file reads as if its missing bytes were blanks. The password (field
// 10) is never copied: its field stays empty.
struct Pcboard1988Record {
  static constexpr int kFieldCount = 23;

  std::array<std::string, kFieldCount> fields;

  // Field `number`, counted from 1 as the layout numbers them.
  [[nodiscard]] const std::string& field(int number) const { return fields.at(number - 1); }

  static Pcboard1988Record fromBytes(std::string_view fileBytes);
};

namespace caller_field {
inline constexpr int kLocalDisplay = 1;
inline constexpr int kConnectRate = 6;
inline constexpr int kFirstName = 8;
inline constexpr int kAnsiGraphics = 9;
inline constexpr int kPassword = 10;
inline constexpr int kOpeningRateUnderDte = 22;
}  // namespace caller_field

// The 1988 host's rules, its PCBOARD.DAT and its /DTE switch, come with
// the record.
CallerFacts pcboard1988Facts(std::string_view fileBytes);

}  // namespace voskelt
