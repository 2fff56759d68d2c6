// The name texts the set-up and the sysop's lines share: the port name
// without its blanks and its colon.

#include "setup/name_texts.h"

#include <gtest/gtest.h>

namespace voskelt::test {
namespace {

TEST(NameTexts, PortNameLosesItsBlanksAndTheColonAfterItsFourthCharacter) {
  struct Case {
    const char* configured;
    const char* normal;
    const char* shown;
  };
  for (const Case& c : {
           Case{"COM1", "COM1", "COM1"},
           Case{"COM1:", "COM1", "COM1"},
           Case{"COM2:  ", "COM2", "COM2"},
           Case{"COM1: x", "COM1  x", "COM1  x"},
           Case{"COM:", "COM:", "COM"},
           Case{"", "", ""},
       }) {
    EXPECT_EQ(normalizedPortName(c.configured), c.normal) << c.configured;
    EXPECT_EQ(shownPortName(normalizedPortName(c.configured)), c.shown) << c.configured;
  }
  EXPECT_EQ(shownPortName("COM1:"), "COM1");
}

}  // namespace
}  // namespace voskelt::test
