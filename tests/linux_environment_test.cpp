#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

#include "platform/linux/environment.h"

namespace voskelt::test {
namespace {

// The entries are read straight from the process's environment, so the
// test lends it one of its own for the duration.
TEST(LinuxEnvironmentTest, EntriesCountFromOneAndEndEmpty) {
  std::string first = "PCB=/DTE";
  std::string second = "PATH=/bin";
  std::array<char*, 3> entries = {first.data(), second.data(), nullptr};
  char** const previous = environ;
  environ = entries.data();
  LinuxEnvironment environment;
  const std::array<std::string, 5> seen = {
      environment.environmentEntry(0), environment.environmentEntry(1),
      environment.environmentEntry(2), environment.environmentEntry(3),
      environment.environmentEntry(-1)};
  environ = previous;
  EXPECT_EQ(seen, (std::array<std::string, 5>{"", "PCB=/DTE", "PATH=/bin", "", ""}));
}

}  // namespace
}  // namespace voskelt::test
