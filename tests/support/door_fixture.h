#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "state/door.h"
#include "support/simulated_platform.h"

namespace voskelt::test {

// A caller record of 128 bytes: blanks, with the given fields (numbered from
// 1) written at their offsets and cut or padded to their widths.
std::string callerRecordBytes(const std::map<int, std::string>& fields);

// The fields of a remote caller with ANSI graphics whose record asks for
// the local echo.
std::map<int, std::string> remoteAnsiCaller();

// A 45-line host configuration in DOS form.
std::string hostConfigText(const std::string& portLine = "COM1",
                           const std::string& openingRate = "38400",
                           const std::string& firstLine = "*** PCBoard Version 14.5 ***");

// Each test runs in a fresh temporary directory holding the host files of a
// typical remote run: DOOR.CFG names COM1 and PCBOARD.SYS.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void writeFile(const std::string& name, const std::string& bytes);
  static std::string readFile(const std::string& name);
  static bool fileExists(const std::string& name);

  // Runs the door once on the simulated platform; returns the exit status.
  int runDoor(const std::string& commandText = "DOOR.CFG/CHESS");

  // The state record as the last run left it.
  [[nodiscard]] const DoorState& state() const { return *finalState_; }

  sim::SimulatedPlatform sim;

 private:
  std::filesystem::path previousDirectory_;
  std::filesystem::path directory_;
  std::optional<DoorState> finalState_;
};

inline constexpr char kEsc = 27;

// The SGR sequence of a colour slot, as the caller's terminal receives it.
std::string ansi(const char* tail);

// The bytes a caller receives for the whole greeting.
std::string greetingBytes(const std::string& firstName, const std::string& doorName,
                          bool ansiGraphics = true);
// The two greeting lines as the local console shows them.
std::string greetingConsole(const std::string& firstName, const std::string& doorName);

}  // namespace voskelt::test
