// The manual page quotes the notices a caller sees, by error number: held
// against the door's one table of them.

#include "state/caller_notices.h"

#include <gtest/gtest.h>

#include <string>

#include "support/source_texts.h"

namespace voskelt::test {
namespace {

// Looks up each notice of the door's tables as exact text in the manual page's source, then checks
// which error numbers have words at all.
TEST(CallerNotices, TheManualPageQuotesEachNumbersWords) {
  const std::string page = manualText("man/voskelt.1.in");
  ASSERT_FALSE(page.empty());
  for (const NoticeWords& notice : kNoticeWords) {
    // Number and words are searched as one string, so the right words beside a wrong number fail.
    const std::string quoted =
        std::to_string(notice.number) + " (\"" + std::string(notice.words) + "\")";
    EXPECT_NE(page.find(quoted), std::string::npos) << quoted;
  }
  // The search below starts here, so the same words quoted earlier on the page do not count.
  const std::size_t error255 = page.find("Error 255 shows five lines:");
  ASSERT_NE(error255, std::string::npos);
  for (const std::string_view notice : kHostConfigNotices) {
    EXPECT_NE(page.find("\"" + std::string(notice) + "\"", error255), std::string::npos) << notice;
  }
}

TEST(CallerNotices, OnlyFourNumbersHaveWordsOfTheirOwn) {
  for (const ErrorNumber number :
       {error::kFileNotFound, error::kDeviceIo, error::kBadFileName, error::kPermissionDenied}) {
    EXPECT_TRUE(noticeWordsOf(number)) << number;
  }
  // Giving one of these numbers words fails here until the lists are brought into line.
  for (const ErrorNumber number : {error::kNone, error::kIllegalFunctionCall, error::kLineTooLong,
                                   error::kDiskFull, error::kReadPastEnd, error::kDeviceUnavailable,
                                   error::kPathAccess, error::kDoorInoperable}) {
    EXPECT_FALSE(noticeWordsOf(number)) << number;
  }
}

}  // namespace
}  // namespace voskelt::test
