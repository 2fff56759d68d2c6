// The file VOSKELT_SYSOP_LOG names, the sysop's last resort: whole lines,
// dated and tagged, appended under the error log's lock.

#include "platform/linux/sysop_log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "harness/environment.h"
#include "harness/program.h"
#include "support/door_fixture.h"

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

// "Dec  5 09:05:30", as a pattern.
const std::string kStamp = "[A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]";

std::string tagOfThisProcess() { return " voskelt\\[" + std::to_string(::getpid()) + "\\]: "; }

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

  const std::string stamped = kStamp + tagOfThisProcess();
  const std::regex expected("Dec  5 09:05:30 othernode\\[7\\]: kept\n" + stamped +
                            "PCBOARD\\.SYS: cannot read the caller record\n" + stamped +
                            "DOOR\\.CFG: cannot open the door configuration\n");
  const std::string content = contentOf(path);
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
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
  const std::string content = contentOf(path);
  EXPECT_TRUE(
      std::regex_match(content, std::regex("other\n" + kStamp + tagOfThisProcess() + "the line\n")))
      << content;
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
