#include "platform/linux/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace voskelt::test {
namespace {

// The entries are read straight from the process's environment, so the
// tests lend it tables of their own for the duration.
class LentEnvironment {
 public:
  explicit LentEnvironment(char** table) : previous_(environ) { environ = table; }
  LentEnvironment(const LentEnvironment&) = delete;
  LentEnvironment& operator=(const LentEnvironment&) = delete;
  ~LentEnvironment() { environ = previous_; }

 private:
  char** previous_;
};

TEST(LinuxEnvironmentTest, EntriesCountFromOneAndEndEmpty) {
  std::string first = "PCB=/DTE";
  std::string second = "PATH=/bin";
  std::array<char*, 3> entries = {first.data(), second.data(), nullptr};
  std::array<std::string, 5> seen;
  {
    const LentEnvironment lent(entries.data());
    LinuxEnvironment environment;
    seen = {environment.environmentEntry(0), environment.environmentEntry(1),
            environment.environmentEntry(2), environment.environmentEntry(3),
            environment.environmentEntry(-1)};
  }
  EXPECT_EQ(seen, (std::array<std::string, 5>{"", "PCB=/DTE", "PATH=/bin", "", ""}));
}

// Each index gives its own entry whatever was asked before it; a scan sees
// the table as it was at its start, and the next scan, from entry 1, sees
// what has changed since.
TEST(LinuxEnvironmentTest, EntriesInAnyOrderAndChangesFromTheNextScanOn) {
  std::array<std::string, 4> texts = {"A=1", "B=2", "C=3", "D=4"};
  std::array<char*, 5> entries = {texts[0].data(), texts[1].data(), texts[2].data(),
                                  texts[3].data(), nullptr};
  std::string other = "PCB=/DTE";
  std::array<char*, 2> otherEntries = {other.data(), nullptr};
  const std::vector<std::pair<int, std::string>> asked = {
      {3, "C=3"}, {4, "D=4"}, {1, "A=1"}, {5, ""},    {4, "D=4"}, {2, "B=2"},
      {2, "B=2"}, {6, ""},    {3, "C=3"}, {1, "A=1"}, {0, ""},    {-3, ""}};
  std::vector<std::string> seen;
  std::vector<std::string> expected;
  {
    const LentEnvironment lent(entries.data());
    LinuxEnvironment environment;
    for (const auto& [index, entry] : asked) {
      seen.push_back(environment.environmentEntry(index));
      expected.push_back(entry);
    }
    // B removed in place, the way unsetenv closes up the table, in the
    // middle of a scan.
    entries = {texts[0].data(), texts[2].data(), texts[3].data(), nullptr, nullptr};
    seen.push_back(environment.environmentEntry(4));
    seen.push_back(environment.environmentEntry(1));
    seen.push_back(environment.environmentEntry(2));
    seen.push_back(environment.environmentEntry(4));
    expected.insert(expected.end(), {"D=4", "A=1", "C=3", ""});

    environ = otherEntries.data();
    seen.push_back(environment.environmentEntry(1));
    seen.push_back(environment.environmentEntry(2));
    expected.insert(expected.end(), {"PCB=/DTE", ""});
  }
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace voskelt::test
