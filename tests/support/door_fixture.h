#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/files.h"
#include "setup/pcboard_1988_record.h"
#include "state/door.h"
#include "support/simulated_platform.h"

namespace voskelt::test {

// A caller record of 128 bytes: blanks, with the given fields (numbered from
// 1) written at their offsets and cut or padded to their widths.
std::string callerRecordBytes(const std::map<int, std::string>& fields);

// The fields of a remote caller with ANSI graphics whose record asks for
// the local echo.
std::map<int, std::string> remoteAnsiCaller();

// The record of a local login by that caller, which shows the greeting on
// the console only.
std::string localCallerRecord();

// A caller password that no output of the door holds otherwise.
inline constexpr const char* kNewerPassword = "xQ#zV9!kWj$Y";

// A caller record in the newer layout (14.x/15.x hosts): `length` bytes of
// `padding`, with the fields at their offsets, each cut or padded to its
// width with `padding`, then the single bytes of `bytesAt` at their offsets.
struct NewerRecord {
  std::string display = "-1";
  std::string errorCorrected = "-1";
  char graphicsMode = 'Y';
  std::string portSpeed = "38400";
  std::string connectSpeed = "14400";
  std::string firstName = "JOHN";
  std::string password = kNewerPassword;
  std::size_t length = 144;
  char padding = ' ';
  std::map<std::size_t, char> bytesAt;

  [[nodiscard]] std::string bytes() const;
};

// A newer record as a host writes it: the given layout, speeds, graphics
// mode and single bytes, the other fields as above.
NewerRecord newerRecord(std::size_t length, char padding, const char* connectSpeed,
                        const char* portSpeed, char graphicsMode,
                        std::map<std::size_t, char> bytesAt);

// Whether `text` holds a run of `length` bytes of `secret`.
bool holdsPieceOf(const std::string& text, const std::string& secret, std::size_t length = 3);

// A 45-line host configuration in DOS form.
std::string hostConfigText(const std::string& portLine = "COM1",
                           const std::string& openingRate = "38400",
                           const std::string& firstLine = "*** PCBoard Version 14.5 ***");

// Each test starts with the host files of a typical remote run, in memory:
// DOOR.CFG names COM1 and PCBOARD.SYS.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;

  virtual void writeFile(const std::string& name, const std::string& bytes);
  // The file's bytes; empty when there is none.
  [[nodiscard]] virtual std::string readFile(const std::string& name) const;
  [[nodiscard]] virtual bool fileExists(const std::string& name) const;
  virtual void removeFile(const std::string& name);

  // Runs the door once on the simulated line, modem, console, environment
  // and clock, with the fixture's files; returns the exit status.
  int runDoor(const std::string& commandText = "DOOR.CFG/CHESS", AfterRun after = AfterRun::Host);
  // The same, started as "voskelt --drop-file PATH DOOR-NAME".
  int runDoorWithDropFile(const std::string& path, const std::string& doorName = "CHESS",
                          AfterRun after = AfterRun::Host);

  // The state record as the last run left it.
  [[nodiscard]] const DoorState& state() const { return *finalState_; }

  sim::SimulatedPlatform sim;

 private:
  // The file service of the runs.
  virtual FileSystem& files() { return sim.files; }

  std::optional<DoorState> finalState_;
};

// The same host files as real files, in a fresh directory that the test
// works in: for runs of the built program, and in-process runs on the
// Linux file service.
class HostDirectoryTest : public DoorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void writeFile(const std::string& name, const std::string& bytes) override;
  [[nodiscard]] std::string readFile(const std::string& name) const override;
  [[nodiscard]] bool fileExists(const std::string& name) const override;
  void removeFile(const std::string& name) override;

 private:
  FileSystem& files() override { return files_; }

  LinuxFileSystem files_;
  std::filesystem::path previousDirectory_;
  std::filesystem::path directory_;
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
