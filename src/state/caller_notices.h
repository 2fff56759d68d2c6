#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/error_numbers.h"

namespace voskelt {

// The words of the first of the trap's three notices, for the errors that
// have their own; the first notice of any other failure is the message text
// as it stands. Error 57's only for the tenth failed write of the greeting,
// the one that ends the run.
struct NoticeWords {
  ErrorNumber number;
  std::string_view words;
};
inline constexpr std::array<NoticeWords, 4> kNoticeWords = {{
    {error::kFileNotFound, "File not found"},
    {error::kDeviceIo, "Comm Port I/O Error"},
    {error::kBadFileName, "Bad file name specified"},
    {error::kPermissionDenied, "Permission denied"},
}};

constexpr std::optional<std::string_view> noticeWordsOf(ErrorNumber number) {
  for (const NoticeWords& notice : kNoticeWords) {
    if (notice.number == number) return notice.words;
  }
  return std::nullopt;
}

// What a PCBOARD.DAT out of step shows before the trap's notices of error
// 255, whose first repeats the second of these.
inline constexpr std::array<std::string_view, 2> kHostConfigNotices = {
    "Out of Sync in PCBOARD.DAT", "Door inoperable NOTIFY SYSOP"};

}  // namespace voskelt
