/*
 * Builds the host files and expected greeting texts for door tests, and runs the door in-process
 * on them. DoorTest::SetUp writes the files through the virtual writeFile, so the same set lands
 * in the simulated file store or, under HostDirectoryTest, in a fresh real directory. Each run
 * builds a new Door on the simulated platform and whichever file service files() returns, then
 * keeps a copy of its final state for state().
 */
#include "support/door_fixture.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace voskelt::test {

namespace {
struct FieldPlace {
  std::size_t offset;
  std::size_t width;
};
// The places adjoin without gaps, each offset being the previous offset plus width, and the last
// ends at 127 + 1 = 128, the record's length. A changed width moves the offsets after it.
constexpr std::array<FieldPlace, 23> kFieldPlaces = {{
    {0, 2},   {2, 2},   {4, 2},   {6, 2},   {8, 2},   {10, 4},  {14, 27}, {41, 15},
    {56, 2},  {58, 12}, {70, 2},  {72, 4},  {76, 4},  {80, 4},  {84, 5},  {89, 2},
    {91, 18}, {109, 2}, {111, 8}, {119, 2}, {121, 4}, {125, 2}, {127, 1},
}};
}  // namespace

// Field 7, "JOHN SMITH", goes to offset 14 as ten letters and 17 blanks. Each cell has exactly its
// place's width, so the record stays at 128 bytes. A number outside 1 to 23 makes at() throw.
std::string callerRecordBytes(const std::map<int, std::string>& fields) {
  std::string record(128, ' ');
  for (const auto& [number, text] : fields) {
    const FieldPlace place = kFieldPlaces.at(static_cast<std::size_t>(number - 1));
    std::string cell = text.substr(0, place.width);
    cell.resize(place.width, ' ');
    record.replace(place.offset, place.width, cell);
  }
  return record;
}

std::map<int, std::string> remoteAnsiCaller() {
  return {{1, "-1"}, {6, "1440"},        {7, "JOHN SMITH"}, {8, "JOHN"},
          {9, "-1"}, {10, "SECRETWORD"}, {22, " 0"}};
}

std::string localCallerRecord() {
  std::map<int, std::string> fields = remoteAnsiCaller();
  fields[6] = "LOCA";
  return callerRecordBytes(fields);
}

// The length must be at least 52, where the password field ends (40 + 12); in a shorter record the
// replacements would lengthen it or throw.
std::string NewerRecord::bytes() const {
  std::string record(length, padding);
  const auto put = [&record, this](std::size_t offset, std::size_t width, std::string text) {
    text.resize(width, padding);
    record.replace(offset, width, text);
  };
  put(0, 2, display);
  put(9, 2, errorCorrected);
  put(11, 1, std::string(1, graphicsMode));
  put(13, 5, portSpeed);
  put(18, 5, connectSpeed);
  put(25, 15, firstName);
  put(40, 12, password);
  // These bytes go in last, so they can overwrite part of a field; an offset at or past the length
  // throws.
  for (const auto& [offset, byte] : bytesAt) record.at(offset) = byte;
  return record;
}

NewerRecord newerRecord(std::size_t length, char padding, const char* connectSpeed,
                        const char* portSpeed, char graphicsMode,
                        std::map<std::size_t, char> bytesAt) {
  NewerRecord record;
  record.length = length;
  record.padding = padding;
  record.connectSpeed = connectSpeed;
  record.portSpeed = portSpeed;
  record.graphicsMode = graphicsMode;
  record.bytesAt = std::move(bytesAt);
  return record;
}

// Slides a window over the secret: for "ABCD" and length 3 it looks for "ABC" and "BCD". A secret
// shorter than the window gives false, and a length of 0 gives true.
bool holdsPieceOf(const std::string& text, const std::string& secret, std::size_t length) {
  for (std::size_t i = 0; i + length <= secret.size(); ++i) {
    if (text.find(secret.substr(i, length)) != std::string::npos) return true;
  }
  return false;
}

std::string hostConfigText(const std::string& portLine, const std::string& openingRate,
                           const std::string& firstLine) {
  std::string text = firstLine + "\r\n";
  for (int line = 2; line <= 43; ++line) text += "line " + std::to_string(line) + "\r\n";
  text += portLine + "\r\n" + openingRate + "\r\n";
  text += "line 46, never read\r\n";
  return text;
}

std::string ansi(const char* tail) { return std::string(1, kEsc) + tail; }

std::string greetingBytes(const std::string& firstName, const std::string& doorName,
                          bool ansiGraphics) {
  // Without graphics the colour pieces become empty strings, so the wording and the leading form
  // feed stay the same in both modes.
  const auto colour = [ansiGraphics](const char* tail) {
    return ansiGraphics ? ansi(tail) : std::string();
  };
  std::string greeting(1, '\f');
  for (const std::string& piece :
       {colour("[1;32;40m"), std::string("Please wait, "), colour("[1;37;40m"), firstName,
        colour("[1;32;40m"), std::string(", while the "), colour("[1;33;40m"), doorName,
        colour("[1;35;40m"), std::string(" Door "), colour("[1;32;40m"),
        std::string("is loaded\r\n"), colour("[1;36;40m"), std::string("(Approx:"),
        colour("[1;31;40m"), std::string(" 15 - 45 "), colour("[1;36;40m"),
        std::string("seconds) . . . .\r\n")}) {
    greeting += piece;
  }
  return greeting;
}

std::string greetingConsole(const std::string& firstName, const std::string& doorName) {
  return "Please wait, " + firstName + ", while the " + doorName +
         " Door is loaded\n(Approx: 15 - 45 seconds) . . . .\n";
}

void DoorTest::SetUp() {
  writeFile("DOOR.CFG", "COM1\r\nPCBOARD.SYS\r\nCHESS\r\n");
  writeFile("PCBOARD.SYS", callerRecordBytes(remoteAnsiCaller()));
  writeFile("PCBOARD.DAT", hostConfigText());
}

void DoorTest::writeFile(const std::string& name, const std::string& bytes) {
  sim.files.write(name, bytes);
}

// A missing file and an empty one look alike here; fileExists tells them apart.
std::string DoorTest::readFile(const std::string& name) const {
  const sim::SimulatedFile* file = sim.files.find(name);
  return file == nullptr ? std::string() : file->bytes;
}

bool DoorTest::fileExists(const std::string& name) const { return sim.files.find(name) != nullptr; }

void DoorTest::removeFile(const std::string& name) { sim.files.remove(name); }

int DoorTest::runDoor(const std::string& commandText, AfterRun after) {
  Door door({sim.serial, sim.modem, sim.console, sim.environment, sim.clock, files(),
             sim.diagnostics, sim.handedLine});
  const int status = door.run(commandText, after);
  // The door is gone once this returns, so state() reads this copy. It has a value only after a
  // run, and the next run replaces it.
  finalState_.emplace(door.state());
  return status;
}

int DoorTest::runDoorWithDropFile(const std::string& path, const std::string& doorName,
                                  AfterRun after) {
  Door door({sim.serial, sim.modem, sim.console, sim.environment, sim.clock, files(),
             sim.diagnostics, sim.handedLine});
  const int status = door.runWithDropFile(path, doorName, after);
  finalState_.emplace(door.state());
  return status;
}

void HostDirectoryTest::SetUp() {
  // Saved before anything can fail, since GoogleTest calls TearDown even after a fatal failure in
  // SetUp.
  previousDirectory_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "voskelt-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  directory_ = pattern;
  std::filesystem::current_path(directory_);
  // Must follow the change of directory: the base writes relative names through this class's
  // writeFile.
  DoorTest::SetUp();
}

void HostDirectoryTest::TearDown() {
  // Going back first keeps the process from standing in a removed directory, where later relative
  // paths would fail.
  std::filesystem::current_path(previousDirectory_);
  std::filesystem::remove_all(directory_);
}

void HostDirectoryTest::writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

std::string HostDirectoryTest::readFile(const std::string& name) const {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool HostDirectoryTest::fileExists(const std::string& name) const {
  return std::filesystem::exists(name);
}

void HostDirectoryTest::removeFile(const std::string& name) { std::filesystem::remove(name); }

}  // namespace voskelt::test
