// The caller file's layout, told apart once through the table of readers:
// the four classic doors' files by their names, the others by their content
// (the text drop files by their lines, the two PCBOARD.SYS records by their
// bytes, anything else a 1988 record).

#include "setup/caller_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "setup/newer_pcboard_record.h"
#include "support/door_fixture.h"
#include "support/drop_files.h"
#include "support/exitinfo_records.h"
#include "support/host_drop_files.h"
#include "support/host_sample_checks.h"

namespace voskelt::test {
namespace {

// One file content and the layout it must be told as. The name becomes the last part of the
// generated test's name, so it has to be unique in the table and made of letters, digits or
// underscores.
struct LayoutCase {
  const char* name;
  std::string bytes;
  CallerFileLayout layout;
};

// GoogleTest finds this by argument lookup and prints the case's name. Without it a failure would
// dump the raw bytes of the whole structure.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// A DOOR32.SYS in which only the facts that decide the layout vary: how many lines it has, what
// its first line says and how lines end. Lines are numbered from 1, and those not set here keep
// the support type's own text.
Door32Sys door32(int lineCount, std::string firstLine, std::string lineEnd = "\r\n") {
  Door32Sys file;
  file.lineCount = lineCount;
  file.lines[1] = std::move(firstLine);
  file.lineEnd = std::move(lineEnd);
  return file;
}

DoorSys doorSys(int lineCount, std::string firstLine, std::string lineEnd = "\r\n") {
  DoorSys file;
  file.lineCount = lineCount;
  file.lines[1] = std::move(firstLine);
  file.lineEnd = std::move(lineEnd);
  return file;
}

class CallerFileLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Only the bytes go in, with no file name or path, so the verdict can rest on nothing but the
// content.
TEST_P(CallerFileLayoutTest, IsToldFromTheContent) {
  EXPECT_EQ(layoutOf(GetParam().bytes), GetParam().layout);
}

// The rows sit on both sides of each limit. Eleven lines make a DOOR32.SYS and ten do not; 31 make
// a DOOR.SYS and 30 do not. The first line must fit as well: "2" and "2  " pass, while "12" and "
// 2" fail. Whatever fails both text layouts, even an empty file, comes out as Pcboard1988, so that
// answer alone does not prove the file is a valid record.
INSTANTIATE_TEST_SUITE_P(
    Files, CallerFileLayoutTest,
    ::testing::Values(
        LayoutCase{"Door32Sys", door32(11, "2").text(), CallerFileLayout::Door32Sys},
        LayoutCase{"Door32SysLocal", door32(11, "0").text(), CallerFileLayout::Door32Sys},
        LayoutCase{"Door32SysLf", door32(11, "2", "\n").text(), CallerFileLayout::Door32Sys},
        LayoutCase{"Door32SysTrailingBlanks", door32(11, "2  ").text(),
                   CallerFileLayout::Door32Sys},
        LayoutCase{"Door32SysLastLineUnended", door32(11, "2").text() + "11",
                   CallerFileLayout::Door32Sys},
        LayoutCase{"Door32SysOfTenLines", door32(10, "2").text(), CallerFileLayout::Pcboard1988},
        LayoutCase{"Door32SysOfThreeLines", door32(3, "2").text(), CallerFileLayout::Pcboard1988},
        LayoutCase{"TwoDigitFirstLine", door32(11, "12").text(), CallerFileLayout::Pcboard1988},
        LayoutCase{"BlankBeforeTheDigit", door32(11, " 2").text(), CallerFileLayout::Pcboard1988},
        // A lone CR ends no line: the file is one line long.
        LayoutCase{"CrAlone", door32(11, "2", "\r").text(), CallerFileLayout::Pcboard1988},
        LayoutCase{"DoorSys", doorSys(52, "COM1:").text(), CallerFileLayout::DoorSys},
        LayoutCase{"DoorSysOf31Lines", doorSys(31, "COM1:").text(), CallerFileLayout::DoorSys},
        LayoutCase{"DoorSysWithoutColon", doorSys(52, "COM1", "\n").text(),
                   CallerFileLayout::DoorSys},
        LayoutCase{"DoorSysLocal", doorSys(52, "COM0:").text(), CallerFileLayout::DoorSys},
        LayoutCase{"DoorSysOf30Lines", doorSys(30, "COM1:").text(), CallerFileLayout::Pcboard1988},
        LayoutCase{"DoorSysOf14Lines", doorSys(14, "COM1:").text(), CallerFileLayout::Pcboard1988},
        LayoutCase{"ComWithoutNumber", doorSys(52, "COM:").text(), CallerFileLayout::Pcboard1988},
        LayoutCase{"ComInLowerCase", doorSys(52, "com1:").text(), CallerFileLayout::Pcboard1988},
        LayoutCase{"Record1988", callerRecordBytes(remoteAnsiCaller()),
                   CallerFileLayout::Pcboard1988},
        LayoutCase{"NewerRecord", NewerRecord{}.bytes(), CallerFileLayout::NewerPcboard},
        LayoutCase{"Empty", "", CallerFileLayout::Pcboard1988}),
    [](const auto& info) { return std::string(info.param.name); });

// The table ---------------------------------------------------------------

std::string exampleFile(const std::string& name) {
  std::ifstream in(std::string(VOSKELT_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each row's samples, each as a host writes it: the hosts' files of a row
// whose name tells its layout and the row's file in examples/, else the
// files below.
std::vector<std::string> samplesOf(const CallerFileReader& row) {
  std::vector<std::string> samples;
  if (row.nameTellsLayout) {
    samples.push_back(exampleFile(nodeOneName(row.name)));
    for (const HostSample& sample : hostSamplesOf(row.layout).samples) {
      samples.push_back(sample.file.text());
    }
    if (row.layout == CallerFileLayout::ExitinfoBbs) {
      for (const ExitinfoSample& sample : exitinfoSamples()) {
        samples.push_back(sample.record.bytes());
      }
    }
    return samples;
  }
  switch (row.layout) {
    case CallerFileLayout::Door32Sys:
      return {Door32Sys{}.text(), door32(11, "0").text(), door32(11, "2", "\n").text(),
              door32Sys([](Door32Sys& f) {
                f.lines[1] = "0";
                f.lines[2] = "0";
                f.lines[10] = "0";
              }).text(),
              exampleFile("DOOR32.SYS")};
    case CallerFileLayout::DoorSys:
      return {DoorSys{}.text(), doorSys(31, "COM1:", "\n").text(), doorSys(52, "COM1", "\n").text(),
              doorSys(52, "COM0:").text(), exampleFile("DOOR.SYS")};
    case CallerFileLayout::NewerPcboard:
      for (const std::size_t length : {128, 144, 148}) {
        for (const char mode : {'Y', 'N', '7'}) {
          samples.push_back(newerRecord(length, '\0', "Local", "38400", mode, {}).bytes());
          samples.push_back(newerRecord(length, ' ', "14400", "38400", mode, {}).bytes());
        }
      }
      samples.push_back(exampleFile("NEWER.SYS"));
      return samples;
    case CallerFileLayout::Pcboard1988:
      return {callerRecordBytes(remoteAnsiCaller()), localCallerRecord(),
              exampleFile("PCBOARD.SYS"), exampleFile("LOCAL.SYS")};
    default:
      return {};
  }
}

std::size_t rowOf(CallerFileLayout layout) {
  const std::span<const CallerFileReader> readers = callerFileReaders();
  return static_cast<std::size_t>(
      std::find_if(readers.begin(), readers.end(),
                   [layout](const CallerFileReader& r) { return r.layout == layout; }) -
      readers.begin());
}

// A new layout's test tried too early would take an older layout's files.
TEST(CallerFileReaders, EachSampleIsClaimedByItsOwnRowAndByNoRowBeforeIt) {
  const std::span<const CallerFileReader> readers = callerFileReaders();
  for (std::size_t own = 0; own < readers.size(); ++own) {
    const CallerFileReader& row = readers[own];
    SCOPED_TRACE(row.name);
    ASSERT_EQ(rowOf(row.layout), own) << "one row for each layout";
    const std::vector<std::string> samples = samplesOf(row);
    // The example and at least one host's file.
    EXPECT_GE(samples.size(), 2U) << "every row needs its samples in samplesOf or hostSamplesOf";
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const std::string& sample = samples[i];
      SCOPED_TRACE("sample " + std::to_string(i));
      ASSERT_FALSE(sample.empty()) << "a missing example file?";
      EXPECT_TRUE(row.fits(sample));
      for (std::size_t before = 0; before < own; ++before) {
        EXPECT_FALSE(readers[before].fits(sample)) << "claimed by " << readers[before].name;
      }
      // A file read only in part, or too plain, is told by its name alone.
      if (row.contentTellsLayout) {
        EXPECT_EQ(layoutOf(sample), row.layout);
      } else {
        EXPECT_NE(layoutOf(sample), row.layout);
      }
    }
  }
}

// A file whose name tells its layout must fit its test: no row's file, as
// a host writes it, fits the test of another layout a name tells (the
// old layouts' files those of the layouts added after them too).
TEST(CallerFileReaders, NoSampleFitsTheTestOfAnotherNamedLayout) {
  for (const CallerFileReader& row : callerFileReaders()) {
    const std::vector<std::string> samples = samplesOf(row);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      for (const CallerFileReader& other : callerFileReaders()) {
        if (!other.nameTellsLayout || other.layout == row.layout) continue;
        EXPECT_FALSE(other.fits(samples[i]))
            << row.name << " sample " << i << " fits " << other.name;
      }
    }
  }
}

// Only the text rows whose name tells their layout have hosts' files
// (EXITINFO.BBS's records are exitinfoSamples'), and each of them has some.
TEST(CallerFileReaders, EachRowWhoseNameTellsItsLayoutHasHostsSamples) {
  for (const CallerFileReader& row : callerFileReaders()) {
    const LayoutSamples samples = hostSamplesOf(row.layout);
    EXPECT_EQ(samples.samples.empty(), !row.nameTellsLayout || !row.text) << row.name;
    for (const HostSample& sample : samples.samples) {
      EXPECT_EQ(dropFileRank(sample.fileName), row.rankInDirectory) << sample.fileName;
    }
  }
}

// The lines each host's file keeps private are the ones its row names as
// the password's and the other private lines.
// (Those of a host's variant as its variant's lines name them; lines after
// a count of lines moved down by that count.)
TEST(CallerFileReaders, EachRowNamesTheLinesItsHostsKeepPrivate) {
  for (const CallerFileReader& row : callerFileReaders()) {
    if (!row.text) continue;
    for (const HostSample& sample : hostSamplesOf(row.layout).samples) {
      const std::set<int> named = privateLinesIn(row, sample.file);
      EXPECT_EQ(std::set<int>(sample.unreadLines.begin(), sample.unreadLines.end()), named)
          << row.name << " " << sample.name;
    }
  }
}

// A row reads its lines or its bytes, never both and never neither.
TEST(CallerFileReaders, EachRowIsATextLayoutOrABinaryOne) {
  for (const CallerFileReader& row : callerFileReaders()) {
    EXPECT_NE(row.text.has_value(), row.binaryFacts != nullptr) << row.name;
    EXPECT_TRUE(row.text || row.isVariant == nullptr) << row.name;
    // One read in part is told by its name alone.
    if (row.bytesRead != nullptr) {
      EXPECT_TRUE(row.nameTellsLayout && !row.contentTellsLayout) << row.name;
    }
  }
}

TEST(CallerFileReaders, TheLastRowTakesAnyFile) {
  EXPECT_TRUE(callerFileReaders().back().fits(""));
  EXPECT_TRUE(callerFileReaders().back().fits("anything at all"));
  EXPECT_EQ(layoutOf("anything at all"), CallerFileLayout::Pcboard1988);
}

TEST(CallerFileReaders, ANodeDirectoryRanksItsDropFilesByName) {
  struct Case {
    const char* name;
    std::optional<int> rank;
  };
  for (const Case& c : {
           Case{"DOOR32.SYS", 0},
           Case{"door32.sys", 0},
           Case{"DOOR.SYS", 1},
           Case{"Door.Sys", 1},
           Case{"PCBOARD.SYS", 2},
           Case{"pcboard.sys", 2},
           Case{"DORINFO1.DEF", 3},
           Case{"dorinfoA.def", 3},
           Case{"DORINFO10.DEF", 3},
           Case{"CHAIN.TXT", 4},
           Case{"chain.txt", 4},
           Case{"CALLINFO.BBS", 5},
           Case{"SFDOORS.DAT", 6},
           Case{"TRIBBS.SYS", 7},
           Case{"tribbs.sys", 7},
           Case{"TRIBBS.SY", std::nullopt},
           Case{"DOORFILE.SR", 8},
           Case{"doorfile.sr", 8},
           Case{"XTRN.DAT", 9},
           Case{"JUMPER.DAT", 10},
           Case{"CURRUSER.BBS", 11},
           Case{"UTIDOOR.TXT", 12},
           Case{"utidoor.txt", 12},
           Case{"XTRN1.DAT", std::nullopt},
           Case{"EXITINFO.BBS", 13},
           Case{"exitinfo.bbs", 13},
           Case{"DORINFO.DEF", std::nullopt},
           Case{"DORINFO100.DEF", std::nullopt},
           Case{"DORINFO-.DEF", std::nullopt},
           Case{"DORINFOx1.DEX", std::nullopt},
           Case{"DOOR.SYS ", std::nullopt},
           Case{"DOOR.SY", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(dropFileRank(c.name), c.rank) << c.name;
  }
  for (const CallerFileReader& row : callerFileReaders()) {
    std::string lower = nodeOneName(row.name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(dropFileRank(nodeOneName(row.name)), row.rankInDirectory) << row.name;
    EXPECT_EQ(dropFileRank(lower), row.rankInDirectory) << lower;
  }
  EXPECT_EQ(dropFileNamesText(),
            "DOOR32.SYS, DOOR.SYS, PCBOARD.SYS, DORINFOx.DEF, CHAIN.TXT, CALLINFO.BBS, "
            "SFDOORS.DAT, TRIBBS.SYS, DOORFILE.SR, XTRN.DAT, JUMPER.DAT, CURRUSER.BBS, "
            "UTIDOOR.TXT or EXITINFO.BBS");
  EXPECT_EQ(dropFileShapesText(),
            "a DOOR32.SYS has 11 lines or more, a DOOR.SYS 31, each with its own first line, "
            "a PCBOARD.SYS is 128, 144 or 148 bytes long, a DORINFOx.DEF has 12 to 16 lines "
            "with COM and a number on line 4, a CHAIN.TXT has 30 lines or more with 8N1 on "
            "line 30, a CALLINFO.BBS has 25 lines or more with COLOR or MONO on line 6, an "
            "SFDOORS.DAT has 30 lines or more with TRUE or FALSE on line 10, a TRIBBS.SYS has "
            "18 or 19 lines with Y or N on lines 5 and 6, a DOORFILE.SR has 8 or 9 lines with 0, "
            "1 or -1 on lines 2 and 3, an XTRN.DAT has 51 lines or more with Yes, Mono or No on "
            "line 10, a JUMPER.DAT has 17 lines with TRUE or FALSE on lines 12 to 17, a "
            "CURRUSER.BBS has 14 lines with ANSI, IBM or NONE on line 14, a UTIDOOR.TXT has 5 "
            "lines with numbers on lines 2 to 5, and an EXITINFO.BBS is a binary record of 452 "
            "bytes or more with the caller's name at byte 241 or 238");
}

std::string sampleNamed(const std::vector<HostSample>& samples, const std::string& name) {
  const auto found = std::find_if(samples.begin(), samples.end(),
                                  [&name](const HostSample& s) { return s.name == name; });
  EXPECT_NE(found, samples.end()) << name;
  return found != samples.end() ? found->file.text() : std::string{};
}

// A host's file is of its layout by the name the host gives it, and,
// renamed, by its content.
TEST(CallerFileReaders, EachHostsFileIsOfItsLayoutByItsNameAndRenamedByItsContent) {
  for (const CallerFileReader& row : callerFileReaders()) {
    for (const HostSample& sample : hostSamplesOf(row.layout).samples) {
      SCOPED_TRACE(sample.fileName + " " + sample.name);
      EXPECT_EQ(layoutNamed(sample.fileName), row.layout);
      EXPECT_EQ(layoutNamed("/bbs/node 1/" + sample.fileName), row.layout);
      if (row.contentTellsLayout) {
        EXPECT_EQ(layoutOf(sample.file.text()), row.layout);
      } else {
        EXPECT_EQ(layoutOf(sample.file.text()), CallerFileLayout::Pcboard1988);
      }
    }
  }
}

// The names hosts give one layout alone tell it; DOOR32.SYS, DOOR.SYS and
// PCBOARD.SYS, which hosts also give files of other layouts, do not.
TEST(CallerFileReaders, ANameTellsALayoutOnlyWhereItsRowSaysSo) {
  using Layout = CallerFileLayout;
  struct Case {
    const char* path;
    std::optional<Layout> layout;
  };
  for (const Case& c : {
           Case{"DORINFO1.DEF", Layout::DorinfoDef},
           Case{"dorinfo1.def", Layout::DorinfoDef},
           Case{"DORINFOA.DEF", Layout::DorinfoDef},
           Case{"DORINFO10.DEF", Layout::DorinfoDef},
           Case{"DORINFOa.DEF", Layout::DorinfoDef},
           Case{"node/DORINFO0.DEF", Layout::DorinfoDef},
           Case{"CHAIN.TXT", Layout::ChainTxt},
           Case{"Chain.Txt", Layout::ChainTxt},
           Case{"CALLINFO.BBS", Layout::CallinfoBbs},
           Case{"callinfo.bbs", Layout::CallinfoBbs},
           Case{"SFDOORS.DAT", Layout::SfdoorsDat},
           Case{"/tmp/sfdoors.dat", Layout::SfdoorsDat},
           Case{"TRIBBS.SYS", Layout::TribbsSys},
           Case{"node1/tribbs.sys", Layout::TribbsSys},
           Case{"TRIBBS1.SYS", std::nullopt},
           Case{"DOORFILE.SR", Layout::DoorfileSr},
           Case{"node1/doorfile.sr", Layout::DoorfileSr},
           Case{"xtrn.dat", Layout::XtrnDat},
           Case{"Jumper.Dat", Layout::JumperDat},
           Case{"CURRUSER.BBS", Layout::CurruserBbs},
           Case{"UTIDOOR.TXT", Layout::UtidoorTxt},
           Case{"DOORFILE.SR.OLD", std::nullopt},
           Case{"EXITINFO.BBS", Layout::ExitinfoBbs},
           Case{"/bbs/node1/exitinfo.bbs", Layout::ExitinfoBbs},
           Case{"EXITINFO.BB", std::nullopt},
           Case{"EXITINFO1.BBS", std::nullopt},
           Case{"DORINFO.DEF", std::nullopt},
           Case{"DORINFO100.DEF", std::nullopt},
           Case{"DORINFO_.DEF", std::nullopt},
           Case{"DORINFO1.DEF.OLD", std::nullopt},
           Case{"CHAIN.TXT/", std::nullopt},
           Case{"MYCHAIN.TXT", std::nullopt},
           Case{"DOOR32.SYS", std::nullopt},
           Case{"DOOR.SYS", std::nullopt},
           Case{"PCBOARD.SYS", std::nullopt},
           Case{"NODE1.SYS", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(layoutNamed(c.path), c.layout) << c.path;
  }
  for (const CallerFileReader& row : callerFileReaders()) {
    const std::optional<Layout> told =
        row.nameTellsLayout ? std::optional<Layout>(row.layout) : std::nullopt;
    EXPECT_EQ(layoutNamed(nodeOneName(row.name)), told) << row.name;
    EXPECT_EQ(layoutNamed("/bbs/node 1/" + nodeOneName(row.name)), told) << row.name;
  }
}

// A board named "2" gives a DORINFOx.DEF the first line of a DOOR32.SYS.
TEST(CallerFileReaders, ADorinfoDefOfABoardNamedWithADigitIsNoDoor32Sys) {
  HostFile file = dorinfoDefSamples().front().file;
  file.lines.front() = "2";
  ASSERT_TRUE(callerFileReader(CallerFileLayout::Door32Sys).fits(file.text()));
  EXPECT_EQ(layoutOf(file.text()), CallerFileLayout::DorinfoDef);
}

// User #1's files begin with a line of one digit, as a DOOR32.SYS does.
// (Synchronet's TRIBBS.SYS of its sysop was read as a DOOR32.SYS, line 6
// "Y" its real name, before TRIBBS.SYS was read: "Please wait, Y, ...".)
TEST(CallerFileReaders, TheFirstUsersFilesOfOtherLayoutsAreNeverDoor32Sys) {
  const std::string chain = sampleNamed(chainTxtSamples(), "SynchronetUser1");
  const std::string sfdoors = sampleNamed(sfdoorsDatSamples(), "SynchronetRemote");
  const std::string icyChain = sampleNamed(chainTxtSamples(), "IcyBoardFirstUser");
  const std::string icySfdoors = sampleNamed(sfdoorsDatSamples(), "IcyBoardFirstUser");
  const std::string tribbs = sampleNamed(tribbsSysSamples(), "SynchronetUser1");
  const std::string icyTribbs = sampleNamed(tribbsSysSamples(), "IcyBoardFirstUser");
  for (const std::string& file : {chain, sfdoors, icyChain, icySfdoors, tribbs, icyTribbs}) {
    ASSERT_TRUE(callerFileReader(CallerFileLayout::Door32Sys).fits(file));
  }
  EXPECT_EQ(layoutOf(chain), CallerFileLayout::ChainTxt);
  EXPECT_EQ(layoutOf(icyChain), CallerFileLayout::ChainTxt);
  EXPECT_EQ(layoutOf(sfdoors), CallerFileLayout::SfdoorsDat);
  EXPECT_EQ(layoutOf(icySfdoors), CallerFileLayout::SfdoorsDat);
  EXPECT_EQ(layoutOf(tribbs), CallerFileLayout::TribbsSys);
  EXPECT_EQ(layoutOf(icyTribbs), CallerFileLayout::TribbsSys);
  EXPECT_EQ(callerFacts(layoutNamed("TRIBBS.SYS").value(), tribbs, StartForm::DropFile).firstName,
            "SYSOP");
  EXPECT_EQ(callerFacts(layoutOf(chain), chain, StartForm::DropFile).firstName, "JOHN");
  EXPECT_EQ(callerFacts(layoutOf(sfdoors), sfdoors, StartForm::DropFile).firstName, "John");
}

// No host's file whose first line is one digit, as a DOOR32.SYS's is, is
// read as one.
TEST(CallerFileReaders, NoHostsFileOfAnotherLayoutIsADoor32Sys) {
  for (const CallerFileReader& row : callerFileReaders()) {
    for (const HostSample& sample : hostSamplesOf(row.layout).samples) {
      EXPECT_NE(layoutOf(sample.file.text()), CallerFileLayout::Door32Sys)
          << row.name << " " << sample.name;
    }
  }
}

// The rules every layout shares, each layout's local mark for a sample.
TEST(CallerFileReaders, ALocalLoginOnlyInTheDoorConfigurationForm) {
  struct Case {
    CallerFileLayout layout;
    std::string bytes;
    std::string rate = "38400";  // in the drop-file form
  };
  std::vector<Case> cases = {
      Case{CallerFileLayout::Door32Sys, door32(11, "0").text()},
      Case{CallerFileLayout::DoorSys, doorSys(52, "COM0:").text()},
      Case{CallerFileLayout::NewerPcboard,
           newerRecord(144, ' ', "Local", "38400", 'Y', {}).bytes()},
      Case{CallerFileLayout::Pcboard1988, localCallerRecord()},
  };
  // Each host's local files, of every row whose name tells its layout.
  for (const CallerFileReader& row : callerFileReaders()) {
    for (const HostSample& sample : hostSamplesOf(row.layout).samples) {
      if (sample.localLogin) cases.push_back({row.layout, sample.file.text(), sample.rate});
    }
  }
  // Every row whose file can mark a local login has a case.
  for (const CallerFileReader& row : callerFileReaders()) {
    // No byte of an EXITINFO.BBS marks a local login.
    const bool marks =
        row.text ? row.text->localLogin.line != 0 : row.layout != CallerFileLayout::ExitinfoBbs;
    EXPECT_EQ(std::any_of(cases.begin(), cases.end(),
                          [&row](const Case& c) { return c.layout == row.layout; }),
              marks)
        << row.name << ": a local sample, or no local line";
  }
  for (const Case& c : cases) {
    const CallerFileReader& row = callerFileReaders()[rowOf(c.layout)];
    SCOPED_TRACE(std::string(row.name));
    if (row.contentTellsLayout) {
      ASSERT_EQ(layoutOf(c.bytes), c.layout);
    }
    ASSERT_TRUE(row.fits(c.bytes));
    const CallerFacts configured = callerFacts(c.layout, c.bytes, StartForm::DoorConfiguration);
    const CallerFacts dropped = callerFacts(c.layout, c.bytes, StartForm::DropFile);
    EXPECT_TRUE(configured.localLogin);
    EXPECT_FALSE(dropped.localLogin);
    EXPECT_EQ(dropped.connectRate, c.rate);
    EXPECT_EQ(dropped.firstName, configured.firstName);
    EXPECT_FALSE(dropped.hostRules);
  }
}

// The bytes the newer layout tests are, in a 1988 record, the end of field
// 5 and the start of the connect rate: no rate and no local mark the hosts
// write there can make a 1988 record look newer.
TEST(PcboardLayoutTest, EveryKnownRateAndLocalMarkKeepsThe1988Reading) {
  // Thirteen rates by six texts for field 5 give 78 records, each a different run of bytes across
  // the border between the two fields.
  for (const char* rate : {"1440", "1920", "3840", "9600", "2400", "1200", "0300", "4800", "7200",
                           "LOCA", "loca", "Loca", "    "}) {
    for (const char* field5 : {" 0", "-1", "  ", "0-", "1 ", "NY"}) {
      std::map<int, std::string> fields = remoteAnsiCaller();
      fields[5] = field5;
      fields[6] = rate;
      fields[15] = "-1 0Y";  // the detection's bytes elsewhere change nothing
      const std::string bytes = callerRecordBytes(fields);

      // The failure text quotes both fields, because one loop body serves every pair and the
      // assertion alone would not tell which pair broke.
      EXPECT_EQ(layoutOf(bytes), CallerFileLayout::Pcboard1988) << rate << " after " << field5;
      // Reading the rate back shows that the four characters really landed in the rate field,
      // "0300" and the four blanks included, with nothing trimmed.
      const Pcboard1988Record read = Pcboard1988Record::fromBytes(bytes);
      EXPECT_EQ(read.field(caller_field::kConnectRate), rate) << rate << " after " << field5;
    }
  }
}

TEST(PcboardLayoutTest, NewerRecordIsNewerWhateverItsNameAndItsBytesPastOffset84) {
  // The seed is fixed, so a failing "record" number can be met again on the next run with the same
  // standard library.
  std::mt19937 random(15);
  // Drawn as int and cast later, since the standard does not allow a character type for this
  // distribution.
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> length(128, 200);
  for (int i = 0; i < 2000; ++i) {
    NewerRecord newer;
    // The two settings cycle with periods 2 and 3, so all six pairs come round every six records.
    // Record 4, for example, gets "-1" and 'N'.
    newer.errorCorrected = i % 2 == 0 ? "-1" : " 0";
    newer.graphicsMode = "YN7"[i % 3];
    newer.length = length(random);
    // The default name has to go first, or the random bytes would be added behind it. The fifteen
    // bytes may be blanks, zeros or control bytes, and must be read back exactly.
    newer.firstName.clear();
    for (int j = 0; j < 15; ++j) newer.firstName.push_back(static_cast<char>(byte(random)));
    // Every byte from offset 84 to the end is overridden, and none past it: a record of 128 bytes
    // gets 44 random ones, at offsets 84 to 127.
    for (std::size_t offset = 84; offset < newer.length; ++offset) {
      newer.bytesAt[offset] = static_cast<char>(byte(random));
    }
    const std::string bytes = newer.bytes();

    // An assertion rather than an expectation: a record told wrongly ends the test here, before
    // its fields are read by the newer layout.
    ASSERT_EQ(layoutOf(bytes), CallerFileLayout::NewerPcboard) << "record " << i;
    const NewerRecordFields read = NewerRecordFields::fromBytes(bytes);
    EXPECT_EQ(read.firstName, newer.firstName);
    // The flag is the byte just after the first kRecordLength bytes, so a record of exactly that
    // length has none and must report it as absent, not as some default character.
    EXPECT_EQ(read.ansiFlag.has_value(), newer.length > kRecordLength);
    if (read.ansiFlag) {
      EXPECT_EQ(*read.ansiFlag, bytes[kRecordLength]);
    }
  }
}

}  // namespace
}  // namespace voskelt::test
