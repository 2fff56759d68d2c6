// A text without its trailing blanks.

#include "state/trailing_blanks.h"

#include <gtest/gtest.h>

namespace voskelt::test {
namespace {

TEST(TrailingBlanks, TrailingBlanksOnlyAreTrimmed) {
  EXPECT_EQ(trimTrailingBlanks("JOHN   "), "JOHN");
  EXPECT_EQ(trimTrailingBlanks("  JOHN SMITH "), "  JOHN SMITH");
  EXPECT_EQ(trimTrailingBlanks("JOHN\t"), "JOHN\t");
  EXPECT_EQ(trimTrailingBlanks("    "), "");
  EXPECT_EQ(trimTrailingBlanks(""), "");
}

}  // namespace
}  // namespace voskelt::test
