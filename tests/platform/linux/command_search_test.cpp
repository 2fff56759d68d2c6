// The search for the command after "--", held to what execvp itself does
// with the same command and PATH.

#include "platform/linux/command_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness/environment.h"

namespace voskelt {
namespace {

namespace fs = std::filesystem;

class CommandSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "voskelt-command-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    for (const char* bin : {"bin1", "bin2", "bin3"}) fs::create_directory(directory_ / bin);
    program("bin1/tool", 0644);
    program("bin2/tool", 0755);
    program("bin3/locked", 0644);
    fs::create_directory(directory_ / "bin2/sub");
  }
  void TearDown() override { fs::remove_all(directory_); }

  [[nodiscard]] std::string at(const std::string& name) const {
    return (directory_ / name).string();
  }
  void program(const std::string& name, mode_t mode) const {
    std::ofstream(directory_ / name) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
  }

  fs::path directory_;
};

// What a shell would give for the exec of `name` on the PATH in force.
int execStatus(const std::string& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::string copy = name;
    char* const argv[] = {copy.data(), nullptr};
    ::execvp(argv[0], argv);
    ::_exit(errno == ENOENT ? 127 : 126);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CommandSearchTest, FindsWhatExecvpWouldStart) {
  struct Case {
    std::string name;
    std::string path;  // PATH
    std::string found;
    int status;
    std::string reason;
  };
  const std::string bins = at("bin1") + ":" + at("bin2");
  for (const Case& c : {
           // Past a file that cannot be run to one that can.
           Case{"tool", bins, at("bin2/tool"), 0, ""},
           Case{"nothing", bins, "", 127, "No such file or directory"},
           Case{"locked", at("bin3"), "", 126, "Permission denied"},
           // A refusal on the way counts over a later miss.
           Case{"locked", at("bin3") + ":" + at("bin2"), "", 126, "Permission denied"},
           Case{"sub", at("bin2"), "", 126, "Permission denied"},
           // A name with a slash is not searched for.
           Case{at("bin2/tool"), at("bin3"), at("bin2/tool"), 0, ""},
           Case{at("bin1/tool"), bins, "", 126, "Permission denied"},
           Case{at("none/tool"), bins, "", 127, "No such file or directory"},
       }) {
    SCOPED_TRACE(c.name + " on " + c.path);
    const harness::ScopedVariable path("PATH", c.path);
    std::string name = c.name;
    char* const command[] = {name.data(), nullptr};
    const CommandSearch search = searchCommand(command);
    EXPECT_EQ(search.name, c.name);
    EXPECT_EQ(search.found, c.found);
    EXPECT_EQ(search.notStartedStatus, c.status);
    EXPECT_EQ(search.reason, c.reason);
    EXPECT_EQ(execStatus(c.name), c.status);
  }
}

TEST_F(CommandSearchTest, NothingAfterTheSeparatorIsNotFound) {
  char* const command[] = {nullptr};
  const CommandSearch search = searchCommand(command);
  EXPECT_EQ(search.name, "");
  EXPECT_EQ(search.notStartedStatus, 127);
  EXPECT_EQ(search.reason, "none follows \"--\"");
}

}  // namespace
}  // namespace voskelt
