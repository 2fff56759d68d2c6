// The built door with the caller records that today's hosts write, the
// caller on a pseudo-terminal: the greeting, the status and the password
// kept off the line, the console and the log.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "caller_session.h"
#include "harness/escape.h"
#include "support/built_door.h"
#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

namespace fs = std::filesystem;

struct HostCase {
  const char* name;
  NewerRecord record;
  const char* openingRate;  // line 45 of a PCBOARD.DAT beside the record; null: none
  int comPort;              // the line's port; DOOR.CFG names COM1
  int status;
  std::uint32_t lineRate;  // 0: the door leaves the line as it found it
  std::string line;
  std::string console;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

// The host files as real files in a directory of their own, which the
// door runs in.
class NewerRecordOverPtyTest : public HostDirectoryTest,
                               public ::testing::WithParamInterface<HostCase> {};

TEST_P(NewerRecordOverPtyTest, GreetsWithoutAByteOfThePassword) {
  const HostCase& c = GetParam();
  writeFile("PCBOARD.SYS", c.record.bytes());
  if (c.openingRate == nullptr) {
    removeFile("PCBOARD.DAT");
  } else {
    writeFile("PCBOARD.DAT", hostConfigText("COM1", c.openingRate));
  }

  caller::SessionOptions options;
  options.program = VOSKELT_DOOR_PATH;
  options.arguments = {"DOOR.CFG/CHESS"};
  options.comPort = c.comPort;
  options.workingDirectory = fs::current_path().string();
  options.environment = {"PCB"};
  options.captureConsole = true;
  options.timeoutMilliseconds = 20'000;
  const caller::SessionResult result = caller::runSession(options);

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(harness::escapeBytes(result.lineBytes), harness::escapeBytes(c.line));
  EXPECT_EQ(harness::escapeBytes(result.console), harness::escapeBytes(c.console));
  ASSERT_TRUE(result.settings.has_value());
  if (c.lineRate != 0) {
    EXPECT_EQ(result.settings->rate, c.lineRate);
    EXPECT_TRUE(result.settings->clocal);
  } else {
    EXPECT_FALSE(result.settings->clocal);
  }
  const std::string log = readFile("VOSKELT.ERR");
  EXPECT_EQ(log.empty(), c.status != exit_status::kErrorLogged) << log;
  for (const std::string* output : {&result.lineBytes, &result.console, &result.errors, &log}) {
    EXPECT_FALSE(holdsPieceOf(*output, c.record.password)) << harness::escapeBytes(*output);
  }
}

const std::string kGreeting = greetingBytes("JOHN", "CHESS");
const std::string kPlainGreeting = greetingBytes("JOHN", "CHESS", false);
// The console reaches the test through a pipe, where it ends its lines in CR LF.
const std::string kEcho = withCrBeforeLineFeeds(greetingConsole("JOHN", "CHESS"));

NewerRecord displayOff(NewerRecord record) {
  record.display = " 0";
  return record;
}

INSTANTIATE_TEST_SUITE_P(
    TodaysHosts, NewerRecordOverPtyTest,
    ::testing::Values(
        HostCase{"BlankPadded144Telnet", newerRecord(144, ' ', "Telne", "38400", 'Y', {{128, 1}}),
                 nullptr, 1, exit_status::kNormal, 38400, kGreeting, kEcho},
        HostCase{"NulPadded144", newerRecord(144, '\0', "3840", "", 'N', {{128, '1'}}), nullptr, 1,
                 exit_status::kNormal, 38400, kGreeting, kEcho},
        HostCase{"Local148", newerRecord(148, ' ', "Local", "57600", 'Y', {{125, 1}}), nullptr, 1,
                 exit_status::kNormal, 0, "", kEcho},
        HostCase{"Record128WithoutEcho",
                 displayOff(newerRecord(128, ' ', "14400", "57600", 'Y', {})), nullptr, 1,
                 exit_status::kNormal, 57600, kGreeting, ""},
        HostCase{"Record128WithoutGraphics", newerRecord(128, '\0', "RLogi", "", 'N', {}), nullptr,
                 1, exit_status::kNormal, 38400, kPlainGreeting, kEcho},
        // Read in the 1988 layout, offset 41 would greet the caller with the password.
        HostCase{"HandMadeHostConfigurationAt19200",
                 newerRecord(144, ' ', "Telne", "38400", 'Y', {{128, 1}}), "19200", 1,
                 exit_status::kNormal, 38400, kGreeting, kEcho},
        HostCase{"LineThatCannotBeOpened", newerRecord(144, ' ', "Telne", "38400", 'Y', {{128, 1}}),
                 nullptr, 2, exit_status::kErrorLogged, 0, "", failureNotices("", 68)}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return info.param.name; });

// The sample of examples/, as voskelt-caller shows it to a sysop: no
// PCBOARD.DAT beside it is read (NEWER.DAT would be the 1988 reading's).
TEST(NewerSampleTest, RunsWithVoskeltCaller) {
  std::string pattern = (fs::temp_directory_path() / "voskelt-sample-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path directory = pattern;
  for (const char* name : {"NEWER.CFG", "NEWER.SYS"}) {
    fs::copy_file(fs::path(VOSKELT_EXAMPLES_DIR) / name, directory / name);
  }
  std::ifstream in(directory / "NEWER.SYS", std::ios::binary);
  std::ostringstream record;
  record << in.rdbuf();
  ASSERT_EQ(record.str().size(), 144u);
  const std::string password = record.str().substr(40, 12);

  caller::SessionOptions options;
  options.program = VOSKELT_CALLER_PATH;
  options.arguments = {"--door", VOSKELT_DOOR_PATH, "NEWER.CFG/CHESS"};
  options.workingDirectory = directory.string();
  options.environment = {"PCB"};
  options.captureConsole = true;
  options.timeoutMilliseconds = 20'000;
  const caller::SessionResult result = caller::runSession(options);
  const bool logged = fs::exists(directory / "VOSKELT.ERR");
  fs::remove_all(directory);

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, exit_status::kNormal);
  EXPECT_EQ(result.errors, "");
  EXPECT_NE(result.console.find(withCrBeforeLineFeeds(greetingConsole("DEMO", "CHESS")) +
                                "---- The caller received 177 bytes on COM1 ("),
            std::string::npos)
      << result.console;
  EXPECT_NE(result.console.find(greetingBytes("DEMO", "CHESS") +
                                "---- Line settings left on COM1 ----\n38400 bps,"),
            std::string::npos)
      << harness::escapeBytes(result.console);
  EXPECT_FALSE(holdsPieceOf(result.console, password));
  EXPECT_FALSE(logged);
}

}  // namespace
}  // namespace voskelt::test
