/*
 * Runs small system programs through caller::runSession and checks what came over the line, what
 * went to the console and how the program ended. A separate test compares the text that describes
 * line settings.
 */
#include "caller_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "harness/environment.h"

namespace voskelt::test {
namespace {

using caller::LineSettings;
using caller::SessionOptions;
using caller::SessionResult;

// The shell reaches "echo done" only after head has written all 300000 bytes, which needs the
// session to drain the line while the program runs.
TEST(CallerSessionTest, KeepsReadingWhileTheProgramWritesMoreThanTheLineHolds) {
  SessionOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "head -c 300000 /dev/zero > \"$VOSKELT_COM1\"; echo done"};
  options.captureConsole = true;
  options.timeoutMilliseconds = 20'000;

  const SessionResult result = caller::runSession(options);

  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lineBytes, std::string(300000, '\0'));
  EXPECT_EQ(result.console, "done\n");
}

TEST(CallerSessionTest, MapsTheChosenPortToTheLineAndTheOtherToAMissingPath) {
  SessionOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", R"(printf '%s|%s|%s' "$VOSKELT_COM1" "$VOSKELT_COM2" "$PCB")"};
  options.comPort = 2;
  // PCB is given twice to show that the later value wins.
  options.environment = {"PCB=/DTE", "PCB=/X"};
  options.captureConsole = true;

  const SessionResult result = caller::runSession(options);

  EXPECT_EQ(result.console, harness::missingComPath(1) + "|" + result.linePath + "|/X");
  // rfind with position 0 matches only at the start of the path.
  EXPECT_EQ(result.linePath.rfind("/dev/pts/", 0), 0u) << result.linePath;
}

TEST(CallerSessionTest, ProgramThatDoesNotEndIsKilled) {
  SessionOptions options;
  options.program = "/bin/sleep";
  options.arguments = {"30"};
  options.timeoutMilliseconds = 200;

  const SessionResult result = caller::runSession(options);

  EXPECT_TRUE(result.timedOut);
  // A program ended by a signal is reported as 128 plus the signal number, so SIGKILL, 9 on Linux,
  // gives 137.
  EXPECT_EQ(result.exitStatus, 128 + SIGKILL);
}

TEST(DescribeSettingsTest, NamesEverySetting) {
  LineSettings settings;
  settings.rate = 14400;
  settings.dataBits = 8;
  settings.parity = 'N';
  settings.stopBits = 1;
  settings.clocal = true;
  settings.raw = true;
  EXPECT_EQ(caller::describeSettings(settings),
            "14400 bps, 8 data bits, parity N, 1 stop bit, CLOCAL on, HUPCL off, CRTSCTS off, raw");
  // Changes each setting, so both wordings of every switch appear, as do "1 stop bit" and "2 stop
  // bits".
  settings.rate = 300;
  settings.dataBits = 7;
  settings.parity = 'E';
  settings.stopBits = 2;
  settings.clocal = false;
  settings.hupcl = true;
  settings.crtscts = true;
  settings.raw = false;
  EXPECT_EQ(
      caller::describeSettings(settings),
      "300 bps, 7 data bits, parity E, 2 stop bits, CLOCAL off, HUPCL on, CRTSCTS on, cooked");
}

}  // namespace
}  // namespace voskelt::test
