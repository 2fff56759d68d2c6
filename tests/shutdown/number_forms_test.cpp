/*
 * Checks that both forms keep a blank where a minus would stand, and that logForm adds a trailing
 * blank.
 */
#include "shutdown/number_forms.h"

#include <gtest/gtest.h>

namespace voskelt::test {
namespace {

TEST(NumberFormsTest, NoticeAndLogForms) {
  EXPECT_EQ(noticeForm(57), " 57");
  EXPECT_EQ(noticeForm(10170), " 10170");
  EXPECT_EQ(noticeForm(0), " 0");
  EXPECT_EQ(noticeForm(-3), "-3");
  EXPECT_EQ(logForm(57), " 57 ");
  EXPECT_EQ(logForm(-3), "-3 ");
}

}  // namespace
}  // namespace voskelt::test
