// A door started with its drop file ("voskelt --drop-file PATH DOOR-NAME"):
// the file or the node directory's latest one, its facts, the line the host
// hands over, and a failure that names the file; and the four layouts named
// by a door configuration.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "setup/caller_file.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"
#include "support/exitinfo_records.h"
#include "support/host_drop_files.h"
#include "support/log_lines.h"

namespace voskelt::test {
namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

// Fixture for runs started with a drop file. It takes away the door configuration and the caller
// record it names, and spoils the host's configuration, so that a run can succeed on nothing but
// the drop file.
class DropFileTest : public DoorTest {
 protected:
  // The base SetUp has to run first: it lays out the working files that the lines below overwrite
  // or remove.
  void SetUp() override {
    DoorTest::SetUp();
    // Out of sync: a run that read it would fail.
    writeFile("PCBOARD.DAT", hostConfigText("XXXX"));
    removeFile("DOOR.CFG");
    removeFile("PCBOARD.SYS");
    // Replaces the whole environment. The switch is there to show that it does not change the rate
    // of a drop file run.
    sim.environment.entries = {"PCB=/DTE"};
  }

  // Every byte the run sent, showed, logged or told the sysop.
  [[nodiscard]] std::string everyOutput() const {
    // Gathers all four outputs so that a search for a password covers each of them. It is also
    // called after runs that leave no VOSKELT.ERR, so readFile has to accept a missing file.
    std::string all = sim.serial.received() + sim.console.screen() + readFile("VOSKELT.ERR");
    for (const std::string& line : sim.diagnostics.lines) all += line;
    return all;
  }

  // A run that read a host's file of the caller: the line opened at its
  // rate, the greeting as the file says, nothing logged or told.
  void expectGreetedAsTheFileSays(const std::string& rate, const std::string& firstName,
                                  bool ansi) {
    // Guards the front() below. A failed ASSERT leaves this helper but not the test that called
    // it, so the checks after the call still run.
    ASSERT_FALSE(sim.serial.events.empty());
    EXPECT_EQ(sim.serial.events.front().text, "COM1:" + rate + ",N,8,1,CS,DS");
    // The door name is fixed here, so a test using this helper must start the door as "LEGEND OF
    // THE RED DRAGON".
    EXPECT_EQ(sim.serial.received(), greetingBytes(firstName, "LEGEND OF THE RED DRAGON", ansi));
    EXPECT_EQ(sim.console.screen(), greetingConsole(firstName, "LEGEND OF THE RED DRAGON"));
    EXPECT_FALSE(fileExists("VOSKELT.ERR"));
    EXPECT_TRUE(sim.diagnostics.lines.empty());
  }
};

// Takes the file by value, so the sample it came from is left as it was. number counts from 1, and
// one past the last line throws.
std::string withLine(HostFile file, int number, const std::string& text) {
  file.lines.at(number - 1) = text;
  return file.text();
}

// bytes is the whole drop file. settings is the exact text of the first serial event, and
// socketHandle is empty when the file names no socket.
struct HostFileCase {
  const char* name;
  std::string bytes;
  std::string firstName;
  bool ansi;
  const char* settings;
  std::optional<int> socketHandle;
  // A name that tells no layout unless the case gives one.
  std::string fileName = "DROP";
};

void PrintTo(const HostFileCase& c, std::ostream* os) { *os << c.name; }

class DropFileReadingTest : public DropFileTest,
                            public ::testing::WithParamInterface<HostFileCase> {};

// Follows one file through the whole run: written under a node directory, read, the line taken
// over and opened, and the greeting sent. No log and no line to the sysop may be left behind.
TEST_P(DropFileReadingTest, GreetsTheCallerOnTheHandedLineAsTheFileSays) {
  const HostFileCase& c = GetParam();
  writeFile("node1/" + c.fileName, c.bytes);

  EXPECT_EQ(runDoorWithDropFile("node1/" + c.fileName, "LEGEND OF THE RED DRAGON"),
            exit_status::kNormal);

  ASSERT_FALSE(sim.serial.events.empty());
  EXPECT_EQ(sim.serial.events.front().text, c.settings);
  EXPECT_EQ(sim.serial.received(), greetingBytes(c.firstName, "LEGEND OF THE RED DRAGON", c.ansi));
  // Asked again with the handle the file names: the caller's own socket
  // comes before the standard output taken at the start.
  std::vector<std::optional<int>> takeOvers = {std::nullopt};
  // Tests whether a handle is there, not its value, so handle 0 counts: the expected calls are
  // then {nullopt, 0}. Without a handle there is the one call with nullopt.
  if (c.socketHandle) takeOvers.push_back(c.socketHandle);
  EXPECT_EQ(sim.handedLine.takeOvers, takeOvers);
  EXPECT_EQ(state().callerFacts.socketHandle, c.socketHandle);
  // The port is told once for each take-over, so a file that names a socket gives COM1 twice.
  EXPECT_EQ(sim.diagnostics.callerPorts, std::vector<std::string>(takeOvers.size(), "COM1"));
  EXPECT_EQ(state().modemControlPort, 0x3FC);
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
  EXPECT_TRUE(sim.diagnostics.lines.empty());
  // Runs for all layouts, though the password belongs to the DOOR.SYS sample; for the others it
  // holds trivially.
  EXPECT_FALSE(holdsPieceOf(everyOutput(), kDoorSysPassword));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, DropFileReadingTest,
    ::testing::Values(HostFileCase{"DoorSys52CrLf", DoorSys{}.text(), "JOHN", true,
                                   "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"DoorSys31Lf7E", doorSys([](DoorSys& f) {
                                                      f.lineCount = 31;
                                                      f.lineEnd = "\n";
                                                      f.lines[20] = "7E";
                                                    }).text(),
                                   "JOHN", false, "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"DoorSysComWithoutColon57600", doorSys([](DoorSys& f) {
                                                                    f.lines[1] = "COM1";
                                                                    f.lines[2] = "57600";
                                                                    f.lines[10] = "mary smith";
                                                                  }).text(),
                                   "mary", true, "COM1:57600,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"DoorSysLocalMarkStillOnTheLine",
                                   doorSys([](DoorSys& f) { f.lines[1] = "COM0:"; }).text(), "JOHN",
                                   true, "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"Door32Sys2AndMinus1", Door32Sys{}.text(), "John", true,
                                   "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"Door32Sys2And0Ascii", door32Sys([](Door32Sys& f) {
                                                            // Handle 0 must lead to a second take-over with 0;
                                                            // treating it as "no handle" would leave just the
                                                            // first.
                                                            f.lines[2] = "0";
                                                            f.lines[10] = "0";
                                                          }).text(),
                                   "John", false, "COM1:38400,N,8,1,CS,DS", 0},
                      HostFileCase{"Door32Sys0And0Lf", door32Sys([](Door32Sys& f) {
                                                         // Type 0 marks a local caller, yet with a drop file
                                                         // the line is still taken over and opened at 38400.
                                                         f.lines[1] = "0";
                                                         f.lines[2] = "0";
                                                         f.lineEnd = "\n";
                                                       }).text(),
                                   "John", true, "COM1:38400,N,8,1,CS,DS", 0},
                      HostFileCase{"NewerPcboardSys", NewerRecord{}.bytes(), "JOHN", true,
                                   "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      // Its own rate, expanded; neither PCBOARD.DAT nor /DTE.
                      HostFileCase{"Pcboard1988", callerRecordBytes(remoteAnsiCaller()), "JOHN",
                                   true, "COM1:14400,N,8,1,CS,DS", std::nullopt},
                      // A local mark is a door configuration's local login only:
                      // icy_board writes "Local" for every caller. (These two
                      // were local logins, on the console alone, before.)
                      HostFileCase{"NewerPcboardSysLocalAsIcyBoardWritesIt",
                                   newerRecord(148, ' ', "Local", "57600", 'Y', {{128, 1}}).bytes(),
                                   "JOHN", true, "COM1:57600,N,8,1,CS,DS", std::nullopt},
                      HostFileCase{"Pcboard1988LocalMarkAt38400", localCallerRecord(), "JOHN", true,
                                   "COM1:38400,N,8,1,CS,DS", std::nullopt},
                      // A caller named COM1: by its content, a DOOR.SYS.
                      HostFileCase{"CallinfoBbsByItsNameThoughItsContentFitsADoorSys",
                                   withLine(callinfoBbsSamples().front().file, 1, "COM1"), "COM1",
                                   true, "COM1:38400,N,8,1,CS,DS", std::nullopt, "CALLINFO.BBS"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropFileTest, NameWithControlBytesIsSentAsAnyNameIs) {
  // The control bytes stand inside the first word, and the blank before "Smith" ends it. They must
  // reach the caller unchanged, neither filtered nor taken as the end of the name.
  writeFile("DOOR.SYS",
            doorSys([](DoorSys& f) { f.lines[10] = "J\x1B[2J\xFF\x01n Smith"; }).text());
  EXPECT_EQ(runDoorWithDropFile("DOOR.SYS"), exit_status::kNormal);
  EXPECT_EQ(sim.serial.received(), greetingBytes("J\x1B[2J\xFF\x01n", "CHESS", true));
}

TEST_F(DropFileTest, DoorNameIsTheRestOfTheCommandLineWithoutTrailingBlanks) {
  writeFile("DOOR32.SYS", Door32Sys{}.text());
  // The two blanks at the end are dropped and those between the words stay.
  EXPECT_EQ(runDoorWithDropFile("DOOR32.SYS", "TRADE WARS 2002  "), exit_status::kNormal);
  EXPECT_EQ(state().doorName, "TRADE WARS 2002");
}

// A directory ----------------------------------------------------------------

struct DirectoryCase {
  // chosen is the one file of the directory that must be read. It serves as the expected path and
  // also as the expected first name, since each file greets by its own name.
  const char* name;
  std::vector<std::pair<std::string, nanoseconds>> files;  // name, modified
  std::string chosen;
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class DropFileDirectoryTest : public DropFileTest,
                              public ::testing::WithParamInterface<DirectoryCase> {};

// Each file greets by its own name, so the greeting shows which was read:
// a file of the first row of its name's rank, the name on its row's name
// line; a 1988 record for a binary row.
std::string namedDropFile(const std::string& name) {
  // The rank picks the kind of file to build. A name with no rank gets plain text, which lets a
  // case place a bystander such as notes.txt in the directory.
  const std::optional<int> rank = dropFileRank(name);
  if (!rank) return "not a drop file";
  const std::span<const CallerFileReader> rows = callerFileReaders();
  // The result is dereferenced at once, so each rank that dropFileRank gives must be the
  // rankInDirectory of some row. Where rows share a rank the first one is used.
  const CallerFileReader& row = *std::find_if(
      rows.begin(), rows.end(), [&rank](const auto& r) { return r.rankInDirectory == *rank; });
  if (row.layout == CallerFileLayout::ExitinfoBbs) {
    ExitinfoRecord record = exitinfoSamples().front().record;
    // Overwrites the name field of a sample record, at byte 241, with the file's name as a Pascal
    // string of up to 35 characters.
    record.bytesAt[241] = pascalString(name, 35);
    return record.bytes();
  }
  // A row without a text description is binary. The name goes into field 8, which holds 15
  // characters, so longer file names would come back cut.
  if (!row.text) return callerRecordBytes({{6, "9600"}, {8, name}});
  std::optional<HostFile> file = textSampleOf(row.layout);
  if (!file) {
    // ADD_FAILURE notes the failure and goes on, which is needed here: the fatal macros cannot be
    // used in a function that returns a value.
    ADD_FAILURE() << row.name << " has no sample";
    return {};
  }
  // nameLine counts from 1. The name must be a single word, because text layouts such as DOOR.SYS
  // greet just the first word of the line.
  file->lines.at(row.text->nameLine - 1) = name;
  return file->text();
}

// The newest drop file sets the end of a ten-second span, and rank decides among the files within
// it. DOOR32.SYS at 0 ms and DOOR.SYS at 10000 ms are one call, so DOOR32.SYS is read; at 10001 ms
// it falls out and DOOR.SYS is read. With files at 0 s, 3600 s (PCBOARD.SYS) and 3595 s
// (DOOR.SYS), the last two are one call and DOOR.SYS wins on rank.
TEST_P(DropFileDirectoryTest, ReadsTheFirstDropFileOfTheLatestCall) {
  const DirectoryCase& c = GetParam();
  // The blank in the directory's name also shows that the path is taken whole from the command
  // line.
  sim.files.makeDirectory("/bbs/node 2");
  for (const auto& [name, modified] : c.files) {
    writeFile("/bbs/node 2/" + name, namedDropFile(name));
    // The time is set after the write, since at() needs the file to be there.
    sim.files.at("/bbs/node 2/" + name).modified = modified;
  }

  EXPECT_EQ(runDoorWithDropFile("/bbs/node 2"), exit_status::kNormal);

  EXPECT_EQ(state().recordPath, "/bbs/node 2/" + c.chosen);
  EXPECT_EQ(state().callerFacts.firstName, c.chosen);
}

// The files modified within 10 seconds before the newest drop file are one
// call's; among them DOOR32.SYS, then DOOR.SYS, PCBOARD.SYS, DORINFOx.DEF,
// CHAIN.TXT, CALLINFO.BBS, SFDOORS.DAT, TRIBBS.SYS and EXITINFO.BBS. (Before
// this rule the one modified last was read: "OneCallDoor32SysFirst" and
// "OneCallDoorSysBeforePcboardSys" read DOOR.SYS and PCBOARD.SYS then.)
INSTANTIATE_TEST_SUITE_P(
    Directories, DropFileDirectoryTest,
    ::testing::Values(
        DirectoryCase{"OneFile", {{"door32.sys", 5s}}, "door32.sys"},
        // Dated 1653 and listed at the earliest second the listing gives: its
        // call's 10 seconds would begin before the earliest time there is.
        DirectoryCase{"OneFileDatedBefore1678", {{"DOOR.SYS", -9'223'372'035s}}, "DOOR.SYS"},
        DirectoryCase{
            "OneCallDoor32SysFirst", {{"DOOR32.SYS", 5s}, {"DOOR.SYS", 9s}}, "DOOR32.SYS"},
        DirectoryCase{
            "OneCallDoorSysBeforePcboardSys", {{"PCBOARD.SYS", 9s}, {"DOOR.SYS", 5s}}, "DOOR.SYS"},
        // Magicka writes door32.sys, then dorinfo1.def, then door.sys.
        DirectoryCase{"MagickasOrder",
                      {{"door32.sys", 1000ms}, {"dorinfo1.def", 1002ms}, {"door.sys", 1004ms}},
                      "door32.sys"},
        // WWIV writes its six at every launch.
        DirectoryCase{"WwivsSix",
                      {{"chain.txt", 2000ms},
                       {"dorinfo1.def", 2001ms},
                       {"pcboard.sys", 2002ms},
                       {"callinfo.bbs", 2003ms},
                       {"door.sys", 2004ms},
                       {"door32.sys", 2005ms}},
                      "door32.sys"},
        DirectoryCase{
            "TheClassicFourDorinfoFirst",
            {{"SFDOORS.DAT", 9s}, {"CALLINFO.BBS", 8s}, {"CHAIN.TXT", 7s}, {"DORINFOA.DEF", 6s}},
            "DORINFOA.DEF"},
        DirectoryCase{"ChainTxtBeforeCallinfoBbsAndSfdoorsDat",
                      {{"SFDOORS.DAT", 5s}, {"CALLINFO.BBS", 5s}, {"CHAIN.TXT", 5s}},
                      "CHAIN.TXT"},
        DirectoryCase{"CallinfoBbsBeforeSfdoorsDat",
                      {{"SFDOORS.DAT", 5s}, {"callinfo.bbs", 6s}},
                      "callinfo.bbs"},
        DirectoryCase{
            "PcboardSysBeforeDorinfo", {{"DORINFO1.DEF", 5s}, {"PCBOARD.SYS", 4s}}, "PCBOARD.SYS"},
        DirectoryCase{
            "SfdoorsDatBeforeTribbsSys", {{"tribbs.sys", 6s}, {"SFDOORS.DAT", 5s}}, "SFDOORS.DAT"},
        // Synchronet writes one door's drop file, leaving another's.
        DirectoryCase{"FreshTribbsSysBesideAStaleDoor32Sys",
                      {{"DOOR32.SYS", 0s}, {"TRIBBS.SYS", 600s}},
                      "TRIBBS.SYS"},
        // Synchronet's writer leaves another door's older file in place.
        DirectoryCase{"StaleDoor32SysBesideAFreshSfdoorsDat",
                      {{"DOOR32.SYS", 0s}, {"SFDOORS.DAT", 600s}},
                      "SFDOORS.DAT"},
        DirectoryCase{"TenSecondsApartStillOneCall",
                      {{"DOOR32.SYS", 0ms}, {"DOOR.SYS", 10'000ms}},
                      "DOOR32.SYS"},
        DirectoryCase{"JustOverTenSecondsAnOlderCall",
                      {{"DOOR32.SYS", 0ms}, {"DOOR.SYS", 10'001ms}},
                      "DOOR.SYS"},
        DirectoryCase{"StaleDoor32SysBesideAFreshDoorSys",
                      {{"DOOR32.SYS", 0s}, {"DOOR.SYS", 3600s}},
                      "DOOR.SYS"},
        DirectoryCase{"StaleDoor32SysBesideAFreshCall",
                      {{"DOOR32.SYS", 0s}, {"PCBOARD.SYS", 3600s}, {"DOOR.SYS", 3595s}},
                      "DOOR.SYS"},
        DirectoryCase{"FreshPcboardSysBesideAStaleCall",
                      {{"DOOR32.SYS", 50s}, {"DOOR.SYS", 51s}, {"PCBOARD.SYS", 100s}},
                      "PCBOARD.SYS"},
        DirectoryCase{"TieGoesToDoor32Sys",
                      {{"PCBOARD.SYS", 7s}, {"door.sys", 7s}, {"Door32.Sys", 7s}},
                      "Door32.Sys"},
        DirectoryCase{"TieGoesToDoorSysBeforePcboardSys",
                      {{"pcboard.sys", 7s}, {"DOOR.SYS", 7s}},
                      "DOOR.SYS"},
        DirectoryCase{"OfOneNameTheLaterWritten", {{"DOOR.SYS", 5s}, {"door.sys", 7s}}, "door.sys"},
        DirectoryCase{"OfOneNameAtOneTimeTheLowerByteOrder",
                      {{"door.sys", 7s}, {"DOOR.SYS", 7s}},
                      "DOOR.SYS"},
        // Synchronet writes DORINFOx.DEF, then EXITINFO.BBS.
        DirectoryCase{"SynchronetsPairTheDorinfoDef",
                      {{"DORINFO1.DEF", 3000ms}, {"EXITINFO.BBS", 3001ms}},
                      "DORINFO1.DEF"},
        DirectoryCase{"ExitinfoBbsAlone", {{"exitinfo.bbs", 5s}}, "exitinfo.bbs"},
        DirectoryCase{"StaleExitinfoBbsBesideAFreshDoorSys",
                      {{"EXITINFO.BBS", 0s}, {"DOOR.SYS", 600s}},
                      "DOOR.SYS"},
        DirectoryCase{"FreshExitinfoBbsBesideAStaleDoorSys",
                      {{"DOOR.SYS", 0s}, {"EXITINFO.BBS", 600s}},
                      "EXITINFO.BBS"},
        // Only drop files count for the newest.
        DirectoryCase{"OtherFilesIgnored", {{"notes.txt", 99s}, {"door.sys", 3s}}, "door.sys"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file name is joined to the path as given, so the slash must not be doubled in recordPath.
TEST_F(DropFileTest, DirectoryWithATrailingSlash) {
  sim.files.makeDirectory("node3/");
  writeFile("node3/DOOR32.SYS", Door32Sys{}.text());
  EXPECT_EQ(runDoorWithDropFile("node3/"), exit_status::kNormal);
  EXPECT_EQ(state().recordPath, "node3/DOOR32.SYS");
}

// Each row's name as a file of node 1, once in each letter case.
std::vector<std::string> eachRowsFileName() {
  std::vector<std::string> names;
  for (const CallerFileReader& row : callerFileReaders()) {
    const std::string name = nodeOneName(row.name);
    // Rows may share a file name. Taking it twice would give two parameters with one test name,
    // which GoogleTest does not accept.
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    std::string lower = name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
    names.push_back(lower);
  }
  return names;
}

class DropFileOfEachRowTest : public DropFileTest,
                              public ::testing::WithParamInterface<std::string> {};

// Alone in a directory, each row's file is read; beside a file of every
// row of a lower rank, written at the same time, it is not.
TEST_P(DropFileOfEachRowTest, IsFoundInADirectoryInItsRank) {
  // Runs the door twice on one directory: first with the row's file alone, then with files of the
  // better ranks beside it. A smaller rank is read earlier.
  const std::string& name = GetParam();
  sim.files.makeDirectory("/bbs/node 1");
  writeFile("/bbs/node 1/" + name, namedDropFile(name));
  EXPECT_EQ(runDoorWithDropFile("/bbs/node 1"), exit_status::kNormal);
  EXPECT_EQ(state().recordPath, "/bbs/node 1/" + name);
  EXPECT_EQ(state().callerFacts.firstName, name);

  // The fallback of -1 is below any rank in the table, so a name without a rank would leave the
  // loop with nothing to write.
  const int rank = dropFileRank(name).value_or(-1);
  std::string first;
  for (const CallerFileReader& row : callerFileReaders()) {
    const std::string other = nodeOneName(row.name);
    // Skips rows of the same or a later rank, and names already written by an earlier row, so that
    // no file is written twice.
    if (row.rankInDirectory >= rank || fileExists("/bbs/node 1/" + other)) continue;
    writeFile("/bbs/node 1/" + other, namedDropFile(other));
    // Keeps the name with the smallest rank written so far, which is the file the second run must
    // choose.
    if (first.empty() || row.rankInDirectory < dropFileRank(first)) first = other;
  }
  // The row with the smallest rank has nothing to put before it, so its test ends after the first
  // run.
  if (first.empty()) return;
  EXPECT_EQ(runDoorWithDropFile("/bbs/node 1"), exit_status::kNormal);
  EXPECT_EQ(state().callerFacts.firstName, first);
}

// Left from an older call, each row's file is never read before a fresh
// DOOR.SYS; fresh, it is read before a stale DOOR.SYS.
TEST_P(DropFileOfEachRowTest, AStaleOneIsNeverReadBeforeAFreshDoorSys) {
  const std::string& name = GetParam();
  // Comparing ranks and not names also leaves out the lower-case door.sys, which would tie with
  // the file it is set against.
  if (dropFileRank(name) == dropFileRank("DOOR.SYS")) return;
  sim.files.makeDirectory("/bbs/node 1");
  writeFile("/bbs/node 1/" + name, namedDropFile(name));
  writeFile("/bbs/node 1/DOOR.SYS", namedDropFile("DOOR.SYS"));
  // The two files are 11 seconds apart, just over the ten that make one call, so the older one is
  // out whatever its rank.
  sim.files.at("/bbs/node 1/" + name).modified = 100s;
  sim.files.at("/bbs/node 1/DOOR.SYS").modified = 111s;
  EXPECT_EQ(runDoorWithDropFile("/bbs/node 1"), exit_status::kNormal);
  EXPECT_EQ(state().recordPath, "/bbs/node 1/DOOR.SYS");

  // Now the row's file is the newer one, again by 11 seconds (122 against 111), and DOOR.SYS is
  // the one left out.
  sim.files.at("/bbs/node 1/" + name).modified = 122s;
  EXPECT_EQ(runDoorWithDropFile("/bbs/node 1"), exit_status::kNormal);
  EXPECT_EQ(state().recordPath, "/bbs/node 1/" + name);
  EXPECT_EQ(state().callerFacts.firstName, name);
}

INSTANTIATE_TEST_SUITE_P(Rows, DropFileOfEachRowTest, ::testing::ValuesIn(eachRowsFileName()),
                         [](const auto& info) {
                           std::string name = info.param;
                           // Test names may hold letters, digits and underscores, so the dot has
                           // to go. Upper and lower case spellings stay distinct names.
                           std::erase(name, '.');
                           return name;
                         });

// Each file whose name tells its layout, cut short or holding another
// layout's lines, is refused: error 5, the sysop's line naming the file and
// the layout its name gives, no byte on the line and none of a password.
std::vector<std::pair<std::string, std::string>> contentsNotOfTheLayout(const std::string& name) {
  // Starts from a well-formed file of this name, so that the half-length copy fails for being cut
  // and for nothing else.
  const std::string sample = namedDropFile(name);
  std::vector<std::pair<std::string, std::string>> wrong = {
      {"CutShort", sample.substr(0, sample.size() / 2)},
      {"Empty", ""},
      {"HoldingADoorSys", DoorSys{}.text()},
      {"HoldingADoor32Sys", Door32Sys{}.text()}};
  // A file of every other row that its name tells.
  for (const CallerFileReader& other : callerFileReaders()) {
    // Rows of the same layout are left out, since their files would rightly be accepted under this
    // name.
    if (other.nameTellsLayout && layoutNamed(name) != other.layout) {
      // The label becomes part of a test name, so the dot is taken out here too, and each label
      // has to be unique for one file name.
      std::string label = "Holding" + nodeOneName(other.name);
      std::erase(label, '.');
      wrong.emplace_back(label, namedDropFile(nodeOneName(other.name)));
    }
  }
  return wrong;
}

using NamedFileCase = std::pair<std::string, std::string>;  // the name, what it holds

class NamedFileNotOfItsLayoutTest : public DropFileTest,
                                    public ::testing::WithParamInterface<NamedFileCase> {};

// Checks first that the row's own test refuses the content, then that a run does: one log line,
// one line to the sysop, nothing sent to the caller.
TEST_P(NamedFileNotOfItsLayoutTest, IsRefusedNamingTheFileAndItsLayout) {
  const auto& [name, what] = GetParam();
  // layoutNamed is dereferenced unchecked, so the names given to this test must come from rows
  // whose name tells the layout.
  const CallerFileReader& row = callerFileReader(*layoutNamed(name));
  std::string bytes;
  // The parameter carries a label and the content is looked up again here. A label that
  // contentsNotOfTheLayout does not give would leave bytes empty.
  for (const auto& [label, content] : contentsNotOfTheLayout(name)) {
    if (label == what) bytes = content;
  }
  // A layout that another's file fits is one its test would take.
  ASSERT_FALSE(row.fits(bytes));
  writeFile("node1/" + name, bytes);

  EXPECT_EQ(runDoorWithDropFile("node1/" + name), exit_status::kErrorLogged);

  expectLogLines(readFile("VOSKELT.ERR"), error::kIllegalFunctionCall, label::kPrepareRun);
  ASSERT_EQ(sim.diagnostics.lines.size(), 1U);
  const std::string& line = sim.diagnostics.lines.front();
  // rfind with position 0 tries the start of the line alone, so this asks whether the line begins
  // with that text. The rest, which depends on the content, is left open.
  EXPECT_EQ(line.rfind("voskelt: node1/" + name + ": not the layout its name gives, " +
                           std::string(row.name) + ": ",
                       0),
            0U)
      << line;
  EXPECT_NE(line.find(std::string(row.shape)), std::string::npos) << line;
  EXPECT_EQ(sim.serial.received(), "");
  EXPECT_FALSE(holdsPieceOf(everyOutput(), kHostFilePassword));
}

std::vector<NamedFileCase> namedFilesNotOfTheirLayout() {
  std::vector<NamedFileCase> cases;
  for (const CallerFileReader& row : callerFileReaders()) {
    // Files such as DOOR.SYS, whose name does not settle the layout, are refused with another
    // message and are covered by the failure cases below.
    if (!row.nameTellsLayout) continue;
    const std::string name = nodeOneName(row.name);
    for (const auto& [what, bytes] : contentsNotOfTheLayout(name)) cases.emplace_back(name, what);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, NamedFileNotOfItsLayoutTest,
                         ::testing::ValuesIn(namedFilesNotOfTheirLayout()), [](const auto& info) {
                           std::string name = info.param.first;
                           std::erase(name, '.');
                           return name + info.param.second;
                         });

// Failures -------------------------------------------------------------------

struct FailureCase {
  // error is a number and sysopLine the full line, so a change of wording in the program has to be
  // made here as well.
  const char* name;
  // Gets the simulated platform as an argument because the cases are built outside the fixture and
  // cannot reach its members.
  std::function<void(sim::SimulatedPlatform&)> arrange;
  std::string path;
  int error;
  std::string sysopLine;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DropFileFailureTest : public DropFileTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// arrange must run before the door does. Whatever the cause, nothing may be sent to the caller,
// and the sysop gets exactly one line.
TEST_P(DropFileFailureTest, EndsWithOneLogLineAndASysopLineNamingTheFile) {
  const FailureCase& c = GetParam();
  c.arrange(sim);

  EXPECT_EQ(runDoorWithDropFile(c.path), exit_status::kErrorLogged);

  expectLogLines(readFile("VOSKELT.ERR"), c.error, label::kPrepareRun);
  ASSERT_EQ(sim.diagnostics.lines.size(), 1U);
  EXPECT_EQ(sim.diagnostics.lines.front(), c.sysopLine);
  EXPECT_EQ(sim.serial.received(), "");
}

// What a drop file must be, as the sysop's line of one that is none says
// (its words in caller_file_test.cpp).
const std::string kDropFileShapes = dropFileShapesText();

// Lets the case lambdas write a file through the platform they are given, as they have no access
// to the fixture's writeFile.
void put(sim::SimulatedPlatform& s, const std::string& path, std::string bytes) {
  s.files.write(path, std::move(bytes));
}

// The sizes in the expected lines count the line ends: "2", "-1" and "38400" with CR LF make 3 + 4
// + 7 = 14 bytes in 3 lines, and "John Doe" and "6" make 10 + 3 = 13 bytes in 2.
INSTANTIATE_TEST_SUITE_P(
    Failures, DropFileFailureTest,
    ::testing::Values(
        FailureCase{"Missing", [](sim::SimulatedPlatform& /*s*/) {}, "node1/DOOR.SYS", 53,
                    "voskelt: node1/DOOR.SYS: cannot read the caller record: No such file or "
                    "directory (error 53 in line 10040)"},
        FailureCase{"NoPathGiven", [](sim::SimulatedPlatform& /*s*/) {}, "", 64,
                    "voskelt: the command line names no drop file: the host starts the door as "
                    "\"voskelt --drop-file PATH DOOR-NAME\"; voskelt --help tells more (error 64 "
                    "in line 10040)"},
        FailureCase{"DirectoryWithoutDropFile",
                    [](sim::SimulatedPlatform& s) {
                      // The directory exists and is not empty, so the message can tell how many
                      // entries were looked at: the one file written below.
                      s.files.makeDirectory("node1");
                      // A name no host gives its drop file.
                      put(s, "node1/DORINFO.TXT", "x");
                    },
                    "node1", 53,
                    "voskelt: node1: the directory holds no " + dropFileNamesText() +
                        " (names in any case) among its 1 entries (error 53 in line 10040)"},
        FailureCase{"Door32SysOfThreeLines",
                    [](sim::SimulatedPlatform& s) { put(s, "door32.sys", "2\r\n-1\r\n38400\r\n"); },
                    "door32.sys", 5,
                    "voskelt: door32.sys: not a drop file: 14 bytes in 3 lines: " +
                        kDropFileShapes + " (error 5 in line 10040)"},
        FailureCase{"DoorSysOfFourteenLines",
                    [](sim::SimulatedPlatform& s) {
                      // One line count below those accepted elsewhere in these tests (31 and 52).
                      // The name DOOR.SYS does not tell the layout, so the message lists the
                      // shapes of all drop files.
                      put(s, "DOOR.SYS", doorSys([](DoorSys& f) { f.lineCount = 14; }).text());
                    },
                    "DOOR.SYS", 5,
                    "voskelt: DOOR.SYS: not a drop file: 120 bytes in 14 lines: " +
                        kDropFileShapes + " (error 5 in line 10040)"},
        FailureCase{
            "DorinfoDefHoldingADoorSys",
            [](sim::SimulatedPlatform& s) { put(s, "node1/DORINFO1.DEF", DoorSys{}.text()); },
            "node1/DORINFO1.DEF", 5,
            "voskelt: node1/DORINFO1.DEF: not the layout its name gives, DORINFOx.DEF: 479 bytes "
            "in 52 lines: a DORINFOx.DEF has 12 to 16 lines with COM and a number on line "
            "4 (error 5 in line 10040)"},
        FailureCase{"ChainTxtOfMutineer",
                    [](sim::SimulatedPlatform& s) {
                      HostFile chain = chainTxtSamples().front().file;
                      chain.lines.at(29) = "0";
                      put(s, "chain.txt", chain.text());
                    },
                    "chain.txt", 5,
                    "voskelt: chain.txt: not the layout its name gives, CHAIN.TXT: 158 bytes in 30 "
                    "lines: a CHAIN.TXT has 30 lines or more with 8N1 on line 30 (error 5 in line "
                    "10040)"},
        FailureCase{
            "CallinfoBbsCutShort",
            [](sim::SimulatedPlatform& s) { put(s, "CALLINFO.BBS", "John Doe\r\n6\r\n"); },
            "CALLINFO.BBS", 5,
            "voskelt: CALLINFO.BBS: not the layout its name gives, CALLINFO.BBS: 13 bytes in 2 "
            "lines: a CALLINFO.BBS has 25 lines or more with COLOR or MONO on line 6 "
            "(error 5 in line 10040)"},
        FailureCase{
            "SfdoorsDatHoldingADoor32Sys",
            [](sim::SimulatedPlatform& s) { put(s, "SFDOORS.DAT", Door32Sys{}.text()); },
            "SFDOORS.DAT", 5,
            "voskelt: SFDOORS.DAT: not the layout its name gives, SFDOORS.DAT: 62 bytes in 11 "
            "lines: an SFDOORS.DAT has 30 lines or more with TRUE or FALSE on line 10 "
            "(error 5 in line 10040)"},
        FailureCase{"ExitinfoBbsCutShort",
                    [](sim::SimulatedPlatform& s) {
                      // The cut at 300 leaves the name field that begins at byte 241 in place, so
                      // it is the length, below 452 bytes, that refuses the file.
                      put(s, "node1/EXITINFO.BBS",
                          exitinfoSamples().front().record.bytes().substr(0, 300));
                    },
                    "node1/EXITINFO.BBS", 5,
                    "voskelt: node1/EXITINFO.BBS: not the layout its name gives, EXITINFO.BBS: 300 "
                    "bytes: an EXITINFO.BBS is a binary record of 452 bytes or more with the "
                    "caller's name at byte 241 or 238 (error 5 in line 10040)"},
        // Read where a record's facts would be, a text has no NUL.
        FailureCase{"ExitinfoBbsHoldingADoorSys",
                    [](sim::SimulatedPlatform& s) { put(s, "exitinfo.bbs", DoorSys{}.text()); },
                    "exitinfo.bbs", 5,
                    "voskelt: exitinfo.bbs: not the layout its name gives, EXITINFO.BBS: 479 "
                    "bytes: an EXITINFO.BBS is a binary record of 452 bytes or more with the "
                    "caller's name at byte 241 or 238 (error 5 in line 10040)"},
        FailureCase{"ExitinfoBbsUnreadable",
                    [](sim::SimulatedPlatform& s) {
                      put(s, "EXITINFO.BBS", exitinfoSamples().front().record.bytes());
                      // The file is found and opened but reading breaks off, so the error is 75
                      // and not the 53 of a missing file. It is set after put, as at() needs the
                      // file.
                      s.files.at("EXITINFO.BBS").readFailsAt = 250;
                    },
                    "EXITINFO.BBS", 75,
                    "voskelt: EXITINFO.BBS: cannot read the caller record: Input/output error "
                    "(error 75 in line 10040)"},
        FailureCase{"ExitinfoBbsMissing", [](sim::SimulatedPlatform& /*s*/) {}, "EXITINFO.BBS", 53,
                    "voskelt: EXITINFO.BBS: cannot read the caller record: No such file or "
                    "directory (error 53 in line 10040)"},
        FailureCase{"StandardOutputNoLine",
                    [](sim::SimulatedPlatform& s) {
                      put(s, "DOOR32.SYS", Door32Sys{}.text());
                      // The sample DOOR32.SYS names no socket, so an unusable standard output
                      // leaves no line to take over and the run ends with error 68.
                      s.handedLine.standardOutputUsable = false;
                    },
                    "DOOR32.SYS", 68,
                    "voskelt: DOOR32.SYS: no caller's line was handed over with the drop file: "
                    "standard output is /dev/null, a character device (error 68 in line 10040)"},
        FailureCase{"LineOpenFails",
                    [](sim::SimulatedPlatform& s) {
                      put(s, "DOOR.SYS", DoorSys{}.text());
                      // The drop file itself is good here. The failure comes later, at the line,
                      // so the message leads with the device and names the drop file after it.
                      s.serial.openResult = error::kDeviceUnavailable;
                    },
                    "DOOR.SYS", 68,
                    "voskelt: /dev/ttyUSB0 (COM1): cannot open the caller's line: Input/output "
                    "error; the door's drop file: DOOR.SYS (error 68 in line 10040)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DropFileTest, HandedLineIsAskedForAgainWithTheSocketTheFileNames) {
  writeFile("DOOR32.SYS", door32Sys([](Door32Sys& f) { f.lines[2] = "7"; }).text());
  // Makes the run fail, yet both requests must have been made by then.
  sim.handedLine.standardOutputUsable = false;
  EXPECT_EQ(runDoorWithDropFile("DOOR32.SYS"), exit_status::kErrorLogged);
  EXPECT_EQ(sim.handedLine.takeOvers, (std::vector<std::optional<int>>{std::nullopt, 7}));
}

// The door-configuration form ------------------------------------------------

struct ConfiguredCase {
  // settings is null for the local cases, as no line is opened for them; it must be read just when
  // local is false.
  const char* name;
  std::string bytes;
  bool local;
  const char* settings;
};

void PrintTo(const ConfiguredCase& c, std::ostream* os) { *os << c.name; }

class ConfiguredDropFileTest : public DoorTest,
                               public ::testing::WithParamInterface<ConfiguredCase> {};

// The port comes from DOOR.CFG and the rate from the drop file: COM2 and 19200 give
// "COM2:19200,N,8,1,CS,DS", though the drop file has a port line of its own.
TEST_P(ConfiguredDropFileTest, ItemTwoMayNameATextDropFile) {
  const ConfiguredCase& c = GetParam();
  // The three items are the port, the path of the caller's file and the door's name.
  writeFile("DOOR.CFG", "COM2\r\nNODE1.SYS\r\nCHESS\r\n");
  writeFile("NODE1.SYS", c.bytes);
  // Neither PCBOARD.DAT nor /DTE is theirs.
  removeFile("PCBOARD.DAT");
  sim.environment.entries = {"PCB=/DTE"};

  EXPECT_EQ(runDoor(), exit_status::kNormal);

  EXPECT_EQ(state().localMode, c.local ? 1 : 0);
  if (c.local) {
    // A local login plays on the console alone, so not a byte may reach the serial line.
    EXPECT_EQ(sim.serial.received(), "");
  } else {
    ASSERT_FALSE(sim.serial.events.empty());
    EXPECT_EQ(sim.serial.events.front().text, c.settings);
  }
  // Taking over a handed line belongs to the drop file form; this form opens its port by itself.
  EXPECT_TRUE(sim.handedLine.takeOvers.empty());
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ConfiguredDropFileTest,
    ::testing::Values(
        ConfiguredCase{"DoorSys", doorSys([](DoorSys& f) { f.lines[2] = "19200"; }).text(), false,
                       "COM2:19200,N,8,1,CS,DS"},
        ConfiguredCase{"DoorSysLocal", doorSys([](DoorSys& f) { f.lines[1] = "COM0:"; }).text(),
                       true, nullptr},
        ConfiguredCase{"Door32Sys", Door32Sys{}.text(), false, "COM2:38400,N,8,1,CS,DS"},
        ConfiguredCase{"Door32SysLocal", door32Sys([](Door32Sys& f) { f.lines[1] = "0"; }).text(),
                       true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The classic doors' files, each host's ---------------------------------------

class ClassicDropFileTest : public DropFileTest,
                            public ::testing::WithParamInterface<std::tuple<HostSample, bool>> {};

// Renamed, the file is told by its content and read the same.
TEST_P(ClassicDropFileTest, IsReadByItsNameAndRenamedByItsContent) {
  // Each sample is run twice, under the host's file name and as DROP, a name that tells no layout
  // and leaves the content to decide.
  const auto& [sample, renamed] = GetParam();
  const std::string path = "node1/" + (renamed ? std::string("DROP") : sample.fileName);
  writeFile(path, sample.file.text());
  // UTIDOOR.TXT, too plain to tell, is not a drop file by another name.
  if (renamed && !callerFileReader(*layoutNamed(sample.fileName)).contentTellsLayout) {
    EXPECT_EQ(runDoorWithDropFile(path, "LEGEND OF THE RED DRAGON"), exit_status::kErrorLogged);
    expectLogLines(readFile("VOSKELT.ERR"), error::kIllegalFunctionCall, label::kPrepareRun);
    EXPECT_EQ(sim.serial.received(), "");
    EXPECT_FALSE(holdsPieceOf(everyOutput(), kHostFilePassword));
    // A layout too plain to be told by its content ends here: once renamed it must be refused, so
    // there is no greeting to check.
    return;
  }

  EXPECT_EQ(runDoorWithDropFile(path, "LEGEND OF THE RED DRAGON"), exit_status::kNormal);

  // The expected values are the same for both names, which is what shows that renaming changes
  // nothing in the reading.
  expectGreetedAsTheFileSays(sample.rate, sample.firstName, sample.ansi);
  EXPECT_FALSE(holdsPieceOf(everyOutput(), kHostFilePassword));
}

// Combine pairs every sample with false and true, and the suffix keeps the two test names apart.
INSTANTIATE_TEST_SUITE_P(Hosts, ClassicDropFileTest,
                         ::testing::Combine(::testing::ValuesIn(everyHostSample()),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) ? "Renamed" : "ByName");
                         });

class ConfiguredClassicDropFileTest : public DoorTest,
                                      public ::testing::WithParamInterface<HostSample> {};

// Item 2 names the file as the host does: the local login is the file's.
TEST_P(ConfiguredClassicDropFileTest, ItemTwoMayNameIt) {
  const HostSample& s = GetParam();
  writeFile("DOOR.CFG", "COM2\r\n" + s.fileName + "\r\nCHESS\r\n");
  writeFile(s.fileName, s.file.text());
  removeFile("PCBOARD.DAT");
  sim.environment.entries = {"PCB=/DTE"};

  EXPECT_EQ(runDoor(), exit_status::kNormal);

  EXPECT_EQ(state().localMode, s.localLogin ? 1 : 0);
  if (s.localLogin) {
    EXPECT_EQ(sim.serial.received(), "");
  } else {
    ASSERT_FALSE(sim.serial.events.empty());
    // COM2 is the configuration's port and the rate is the file's, so both sources show in one
    // text.
    EXPECT_EQ(sim.serial.events.front().text, "COM2:" + s.rate + ",N,8,1,CS,DS");
    EXPECT_EQ(sim.serial.received(), greetingBytes(s.firstName, "CHESS", s.ansi));
  }
  EXPECT_FALSE(fileExists("VOSKELT.ERR"));
}

INSTANTIATE_TEST_SUITE_P(Hosts, ConfiguredClassicDropFileTest,
                         ::testing::ValuesIn(everyHostSample()),
                         [](const auto& info) { return info.param.name; });

// EXITINFO.BBS, each host's --------------------------------------------------

bool overlaps(const ByteRange& a, const sim::ByteRead& b) {
  // Both ranges leave out their end, so ranges that merely touch do not overlap: 10 with length 5
  // ends at 15 and is clear of a read that starts at 15.
  return a.offset < b.offset + b.length && b.offset < a.offset + a.length;
}

// Every read of the file keeps clear of the caller's private bytes, and the
// file is never read whole.
void expectReadOnlyAtItsFacts(const sim::SimulatedFiles& files, const std::string& path,
                              const ExitinfoSample& sample) {
  EXPECT_EQ(std::count(files.wholeReads.begin(), files.wholeReads.end(), path), 0);
  // Without this the loop below could pass on an empty list and prove nothing.
  EXPECT_FALSE(files.byteReads.empty());
  std::size_t bytesRead = 0;
  for (const sim::ByteRead& read : files.byteReads) {
    // Demands that every byte read of the run was of this file, so a door that read another file
    // this way would fail here.
    EXPECT_EQ(read.path, path);
    // Sums the lengths, so reading a byte twice counts twice. The limit below comes to 2 + 39 + 2
    // = 43 bytes.
    bytesRead += read.length;
    for (const ByteRange& place : sample.privatePlaces) {
      EXPECT_FALSE(overlaps(place, read)) << read.offset << "+" << read.length;
    }
  }
  // The rate, the name and at most two ANSI bytes.
  EXPECT_LE(bytesRead, 2U + 39U + 2U);
  // Each binary file opened during the run must be closed again by its end.
  EXPECT_EQ(files.openBinaryFiles(), 0);
}

class ExitinfoDropFileTest : public DropFileTest,
                             public ::testing::WithParamInterface<ExitinfoSample> {};

// The reads are checked after the run, from the record the simulated files keep of them, and the
// greeting shows that those few bytes were enough.
TEST_P(ExitinfoDropFileTest, IsReadByItsNameOnlyAtTheBytesOfItsFacts) {
  const ExitinfoSample& sample = GetParam();
  const std::string path = "node1/" + sample.fileName;
  writeFile(path, sample.record.bytes());

  EXPECT_EQ(runDoorWithDropFile(path, "LEGEND OF THE RED DRAGON"), exit_status::kNormal);

  expectGreetedAsTheFileSays(sample.rate, sample.firstName, sample.ansi);
  expectReadOnlyAtItsFacts(sim.files, path, sample);
  EXPECT_FALSE(holdsPieceOf(everyOutput(), kHostFilePassword));
}

// Renamed, its name tells nothing and its content is read as no layout.
TEST_P(ExitinfoDropFileTest, RenamedIsNoDropFile) {
  const ExitinfoSample& sample = GetParam();
  // The same bytes that are read under the host's name: this layout is told by its name and not by
  // its content.
  writeFile("node1/DROP", sample.record.bytes());

  EXPECT_EQ(runDoorWithDropFile("node1/DROP"), exit_status::kErrorLogged);

  expectLogLines(readFile("VOSKELT.ERR"), 5, label::kPrepareRun);
  ASSERT_EQ(sim.diagnostics.lines.size(), 1U);
  // Looks for the start of the message alone, because the size that follows differs from sample to
  // sample.
  EXPECT_NE(sim.diagnostics.lines.front().find("node1/DROP: not a drop file: "), std::string::npos);
  EXPECT_EQ(sim.serial.received(), "");
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExitinfoDropFileTest, ::testing::ValuesIn(exitinfoSamples()),
                         [](const auto& info) { return info.param.name; });

class ConfiguredExitinfoTest : public DoorTest,
                               public ::testing::WithParamInterface<ExitinfoSample> {};

// Item 2 names it as the host does; no byte makes a local login.
TEST_P(ConfiguredExitinfoTest, ItemTwoMayNameIt) {
  const ExitinfoSample& sample = GetParam();
  // The record is named by its usual file name, which this binary layout needs in order to be
  // recognised.
  writeFile("DOOR.CFG", "COM2\r\n" + sample.fileName + "\r\nCHESS\r\n");
  writeFile(sample.fileName, sample.record.bytes());
  removeFile("PCBOARD.DAT");

  EXPECT_EQ(runDoor(), exit_status::kNormal);

  // Holds for each sample: the run is remote under a door configuration too, unlike the text
  // layouts that carry a local mark.
  EXPECT_EQ(state().localMode, 0);
  ASSERT_FALSE(sim.serial.events.empty());
  EXPECT_EQ(sim.serial.events.front().text, "COM2:" + sample.rate + ",N,8,1,CS,DS");
  EXPECT_EQ(sim.serial.received(), greetingBytes(sample.firstName, "CHESS", sample.ansi));
  // The limits on what may be read are the same as in the drop file form, so the private bytes
  // stay unread here as well.
  expectReadOnlyAtItsFacts(sim.files, sample.fileName, sample);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ConfiguredExitinfoTest, ::testing::ValuesIn(exitinfoSamples()),
                         [](const auto& info) { return info.param.name; });

// The name settles the layout in this form too. The content would be a good DOOR.SYS, but its 52
// lines are far over the 16 that a DORINFOx.DEF may have, so the run ends without trying another
// layout.
TEST_F(DoorTest, ConfiguredDorinfoDefHoldingADoorSysIsRefused) {
  writeFile("DOOR.CFG", "COM1\r\nDORINFO1.DEF\r\nCHESS\r\n");
  writeFile("DORINFO1.DEF", DoorSys{}.text());

  EXPECT_EQ(runDoor(), exit_status::kErrorLogged);

  expectLogLines(readFile("VOSKELT.ERR"), 5, label::kPrepareRun);
  ASSERT_EQ(sim.diagnostics.lines.size(), 1U);
  EXPECT_EQ(sim.diagnostics.lines.front(),
            "voskelt: DORINFO1.DEF: not the layout its name gives, DORINFOx.DEF: 479 bytes in 52 "
            "lines: a DORINFOx.DEF has 12 to 16 lines with COM and a number on line 4 (error 5 "
            "in line 10040)");
  EXPECT_EQ(sim.serial.received(), "");
}

}  // namespace
}  // namespace voskelt::test
