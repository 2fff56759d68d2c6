#pragma once

#include <array>
#include <string>

#include "platform/files.h"

namespace voskelt {

// Record 1 of the host's caller file, cut into its 23 fixed fields. Every
// field is kept as the bytes read; the binary ones are never decoded.
struct CallerRecord {
  static constexpr int kFieldCount = 23;

  std::array<std::string, kFieldCount> fields;

  // Field `number`, counted from 1 as the record layout numbers them.
  [[nodiscard]] const std::string& field(int number) const { return fields.at(number - 1); }

  static CallerRecord fromBytes(const Record& bytes);
};

namespace caller_field {
inline constexpr int kLocalDisplay = 1;
inline constexpr int kConnectRate = 6;
inline constexpr int kFirstName = 8;
inline constexpr int kAnsiGraphics = 9;
inline constexpr int kPassword = 10;
inline constexpr int kOpeningRateUnderDte = 22;
}  // namespace caller_field

}  // namespace voskelt
