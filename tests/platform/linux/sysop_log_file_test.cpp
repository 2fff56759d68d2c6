// The file VOSKELT_SYSOP_LOG names, the sysop's last resort: whole lines,
// dated and tagged, appended under the error log's lock.

#include "platform/linux/sysop_log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/environment.h"
#include "harness/program.h"
#include "support/door_fixture.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

using harness::ScopedVariable;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class SysopLogFileTest : public HostDirectoryTest {};

std::string contentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The lines of `text`, each without its line end; a last one without a
// line end is kept as it is, with "(no line end)" after it.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  if (!text.empty() && text.back() != '\n') lines.back() += "(no line end)";
  return lines;
}

// Each of `lines` from `first` on is stamped, and then tagged with this
// process's id; gives what follows the tags.
std::vector<std::string> untagged(const std::vector<std::string>& lines, std::size_t first) {
  const std::string tag = "voskelt[" + std::to_string(::getpid()) + "]: ";
  std::vector<std::string> texts;
  for (std::size_t i = first; i < lines.size(); ++i) {
    EXPECT_TRUE(startsWithLogStamp(lines[i])) << lines[i];
    const std::string tagged = lines[i].substr(std::min<std::size_t>(16, lines[i].size()));
    EXPECT_EQ(tagged.substr(0, tag.size()), tag) << lines[i];
    texts.push_back(tagged.substr(std::min(tag.size(), tagged.size())));
  }
  return texts;
}

TEST_F(SysopLogFileTest, UnsetOrEmptyGivesNone) {
  {
    const ScopedVariable unset("VOSKELT_SYSOP_LOG", std::nullopt);
    EXPECT_FALSE(sysopLogFile());
  }
  const ScopedVariable empty("VOSKELT_SYSOP_LOG", "");
  EXPECT_FALSE(sysopLogFile());
}

TEST_F(SysopLogFileTest, LinesAreAppendedDatedAndTagged) {
  const std::string path = (std::filesystem::current_path() / "sysop.log").string();
  writeFile("sysop.log", "Dec  5 09:05:30 othernode[7]: kept\n");
  const ScopedVariable named("VOSKELT_SYSOP_LOG", path);
  const auto log = sysopLogFile();
  ASSERT_TRUE(log);
  EXPECT_TRUE(log("PCBOARD.SYS: cannot read the caller record"));
  EXPECT_TRUE(log("DOOR.CFG: cannot open the door configuration"));

  const std::vector<std::string> lines = linesOf(contentOf(path));
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], "Dec  5 09:05:30 othernode[7]: kept");
  EXPECT_EQ(untagged(lines, 1),
            (std::vector<std::string>{"PCBOARD.SYS: cannot read the caller record",
                                      "DOOR.CFG: cannot open the door configuration"}));
}

// Another node's append holds the lock: the line waits for it.
TEST_F(SysopLogFileTest, TheAppendWaitsForTheLockOfAnotherNode) {
  const std::string path = (std::filesystem::current_path() / "sysop.log").string();
  const harness::Fd other(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
  const ScopedVariable named("VOSKELT_SYSOP_LOG", path);
  const auto log = sysopLogFile();
  std::thread release([&other] {
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(::write(other.get(), "other\n", 6), 6);
    ASSERT_EQ(::flock(other.get(), LOCK_UN), 0);
  });
  const SteadyClock::time_point started = SteadyClock::now();
  EXPECT_TRUE(log("the line"));
  const SteadyClock::duration took = SteadyClock::now() - started;
  release.join();
  EXPECT_GE(took, 250ms);
  const std::vector<std::string> lines = linesOf(contentOf(path));
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], "other");
  EXPECT_EQ(untagged(lines, 1), std::vector<std::string>{"the line"});
}

// A file that cannot be appended to takes nothing, and says so.
TEST_F(SysopLogFileTest, AnUnwritablePlaceTakesNothing) {
  const ScopedVariable named("VOSKELT_SYSOP_LOG", "/nonexistent/voskelt/sysop.log");
  const auto log = sysopLogFile();
  ASSERT_TRUE(log);
  EXPECT_FALSE(log("the line"));
}

}  // namespace
}  // namespace voskelt::test
