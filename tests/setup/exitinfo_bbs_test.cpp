// EXITINFO.BBS as each host writes it, read only at the bytes of its facts,
// and the files its test turns away.

#include "setup/exitinfo_bbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/door_fixture.h"
#include "support/exitinfo_records.h"
#include "support/host_drop_files.h"
#include "support/host_sample_checks.h"

namespace voskelt::test {
namespace {

// The file as the door sees it: its bytes where it reads them, NULs
// everywhere else.
std::string asRead(const std::string& file) {
  // Starts at the file's full length, because the length alone picks the layout and so which
  // ranges are read. Each range is copied back to its own offset. A file with no ranges, such as
  // one of 451 bytes, comes out as all NULs.
  std::string seen(file.size(), '\0');
  for (const ByteRange& range : exitinfoBytesRead(file.size())) {
    const auto offset = static_cast<std::size_t>(range.offset);
    seen.replace(offset, range.length, file.substr(offset, range.length));
  }
  return seen;
}

// Ranges are half-open, so ones that merely touch don't overlap: {0, 2} and {2, 4} fail the second
// test, as 2 < 0 + 2 is false.
bool overlaps(const ByteRange& a, const ByteRange& b) {
  return a.offset < b.offset + b.length && b.offset < a.offset + a.length;
}

class ExitinfoBbsHostTest : public ::testing::TestWithParam<ExitinfoSample> {};

TEST_P(ExitinfoBbsHostTest, IsReadAsTheHostMeansIt) {
  const ExitinfoSample& sample = GetParam();
  const std::string file = sample.record.bytes();
  CallerFacts expected;
  // Expected of every sample, whatever its host. Facts not set here keep the defaults of
  // CallerFacts.
  expected.localDisplay = true;
  expected.firstName = sample.firstName;
  expected.ansiGraphics = sample.ansi;
  expected.connectRate = sample.rate;

  EXPECT_TRUE(isExitinfoBbs(file));
  EXPECT_EQ(factsText(exitinfoBbsFacts(file)), factsText(expected));
  // As the door reads it, the same.
  EXPECT_TRUE(isExitinfoBbs(asRead(file)));
  EXPECT_EQ(factsText(exitinfoBbsFacts(asRead(file))), factsText(expected));
}

// The caller's private bytes are never among those read; nor is anything
// else past the four facts, so other bytes anywhere else change nothing.
TEST_P(ExitinfoBbsHostTest, ReadsNoneOfTheCallersPrivateBytes) {
  const ExitinfoSample& sample = GetParam();
  const std::string file = sample.record.bytes();
  for (const ByteRange& read : exitinfoBytesRead(file.size())) {
    for (const ByteRange& place : sample.privatePlaces) {
      EXPECT_FALSE(overlaps(read, place))
          << "reads " << read.offset << "+" << read.length << ", private " << place.offset;
    }
  }
  EXPECT_FALSE(holdsPieceOf(asRead(file), kHostFilePassword));
  const std::string facts = factsText(exitinfoBbsFacts(file));
  for (const ByteRange& place : sample.privatePlaces) {
    // The fill values include ones that would matter if a private byte were read by mistake: 0x08
    // is the ANSI bit of the attribute, 0x01 the true value of the byte at 701, and 0x23 is 35,
    // the longest name length.
    for (const char other : {'\0', '\x01', '\x08', '\x23', ' ', '0', 'A', 'z', '\x7F', '\xFF'}) {
      std::string changed = file;
      // Puts in as many bytes as it takes out, so the length still tells the same layout.
      changed.replace(static_cast<std::size_t>(place.offset), place.length, place.length, other);
      EXPECT_TRUE(isExitinfoBbs(changed)) << place.offset << " " << int{other};
      EXPECT_EQ(factsText(exitinfoBbsFacts(changed)), facts) << place.offset << " " << int{other};
    }
  }
}

// Each sample's name becomes part of its test's name, so the names must be unique and valid in
// GoogleTest.
INSTANTIATE_TEST_SUITE_P(Hosts, ExitinfoBbsHostTest, ::testing::ValuesIn(exitinfoSamples()),
                         [](const auto& info) { return info.param.name; });

// Returns a copy that the caller may alter. An unknown name fails the test but doesn't stop it:
// the test goes on with a default record.
ExitinfoRecord sampleRecord(const std::string& name) {
  for (const ExitinfoSample& sample : exitinfoSamples()) {
    if (sample.name == name) return sample.record;
  }
  ADD_FAILURE() << name;
  return {};
}

// The record is taken by value, so the sample itself stays as it was. Bytes already set at that
// same offset are replaced, not added to.
std::string changed(ExitinfoRecord record, std::size_t offset, std::string bytes) {
  record.bytesAt[offset] = std::move(bytes);
  return record.bytes();
}

// Keeps the record's bytes but changes its length, so the same content is judged by another
// layout.
std::string resized(ExitinfoRecord record, std::size_t length) {
  record.length = length;
  return record.bytes();
}

// Where the door reads, by the length that tells the layout.
TEST(ExitinfoBbs, ReadsTheRateTheNameAndTheAnsiBytesOfEachLayout) {
  using Reads = std::vector<std::pair<std::uint64_t, std::size_t>>;
  const auto reads = [](std::uint64_t size) {
    Reads all;
    for (const ByteRange& range : exitinfoBytesRead(size))
      all.emplace_back(range.offset, range.length);
    return all;
  };
  // The 39 bytes from 238 end at 276, the last byte of a Pascal name at 241: one length byte and
  // up to 35 of text.
  const Reads older = {{0, 2}, {238, 39}, {360, 1}};
  EXPECT_EQ(reads(0), Reads{});
  EXPECT_EQ(reads(451), Reads{});
  EXPECT_EQ(reads(452), older);
  EXPECT_EQ(reads(902), older);
  EXPECT_EQ(reads(903), (Reads{{0, 2}, {238, 39}, {360, 1}, {701, 1}}));
  EXPECT_EQ(reads(904), older);
  EXPECT_EQ(reads(2266), older);
  // Here the name is bare text from 238, 35 bytes with no length byte, and no attribute byte is
  // read at all.
  EXPECT_EQ(reads(2267), (Reads{{0, 2}, {238, 35}}));
  EXPECT_EQ(reads(2268), older);
  EXPECT_EQ(reads(2362), older);
  // From 2363 up there is no upper limit. The last size, 2 to the 40th, would become 0 if cut to
  // 32 bits and give no ranges.
  for (const std::uint64_t size : {2363ULL, 2364ULL, 9000ULL, 1ULL << 40U}) {
    EXPECT_EQ(reads(size), (Reads{{0, 2}, {238, 39}, {675, 1}})) << size;
  }
}

TEST(ExitinfoBbs, ReadsTheRateWordAnd38400ForNone) {
  for (const auto& [value, rate] : std::vector<std::pair<std::uint16_t, std::string>>{
           {0, "38400"}, {300, "300"}, {2400, "2400"}, {38400, "38400"}, {65535, "65535"}}) {
    // The word is unsigned: 65535 must come out as itself, not as -1.
    const std::string file = changed(sampleRecord("RemoteAccess2Ansi"), 0, word(value));
    EXPECT_EQ(exitinfoBbsFacts(file).connectRate, rate) << value;
  }
}

TEST(ExitinfoBbs, TakesAnsiFromBit3OfItsLayoutsAttribute) {
  const ExitinfoRecord synchronet = sampleRecord("SynchronetLowerCaseNoAnsi");
  const ExitinfoRecord remoteAccess = sampleRecord("RemoteAccess2NoAnsiNoRate");
  const ExitinfoRecord older = sampleRecord("RemoteAccess1");
  struct Case {
    const char* name;
    std::string file;
    bool ansi;
  };
  // 0xF7 sets every bit but bit 3, so it must not count as ANSI, while 0x0C has bit 2 as well as
  // bit 3 and must. At 903 bytes either 360 or 701 is enough; elsewhere 701 is ignored.
  for (const Case& c : {
           Case{"SynchronetAttributeOnly", changed(synchronet, 360, "\x08"), true},
           Case{"SynchronetAnsiCapableOnly", changed(synchronet, 701, "\x01"), true},
           Case{"SynchronetOtherBits", changed(synchronet, 360, "\xF7"), false},
           Case{"RemoteAccessAt675", changed(remoteAccess, 675, "\x08"), true},
           Case{"RemoteAccessNotAt360", changed(remoteAccess, 360, "\x08"), false},
           Case{"RemoteAccessOtherBits", changed(remoteAccess, 675, "\xF7"), false},
           Case{"OlderAt360", changed(older, 360, "\x0C"), true},
           Case{"OlderNotAt675", changed(older, 675, "\x08"), false},
           Case{"OlderNotAt701", changed(older, 701, "\x01"), false},
       }) {
    ASSERT_TRUE(isExitinfoBbs(c.file)) << c.name;
    EXPECT_EQ(exitinfoBbsFacts(c.file).ansiGraphics, c.ansi) << c.name;
  }
}

TEST(ExitinfoBbs, NoByteTellsALocalLogin) {
  for (const ExitinfoSample& sample : exitinfoSamples()) {
    const CallerFacts facts = exitinfoBbsFacts(changed(sample.record, 0, word(0)));
    EXPECT_FALSE(facts.localLogin) << sample.name;
    EXPECT_EQ(facts.connectRate, "38400") << sample.name;
  }
}

TEST(ExitinfoBbs, IsTheLayoutOnlyAsABinaryRecordWithAWholeName) {
  const ExitinfoRecord synchronet = sampleRecord("SynchronetAnsi");
  const ExitinfoRecord icyBoard = sampleRecord("IcyBoardColourAnsi");
  struct Case {
    const char* name;
    std::string file;
  };
  // Each case breaks one rule. NameLength36 carries all 36 letters, so only the count, one past
  // the limit, is wrong. The text file keeps its 1000 bytes and has a good name at 241, so only
  // the lack of a NUL turns it away.
  for (const Case& c : {
           Case{"CutShort", resized(synchronet, 451)},
           Case{"Empty", ""},
           Case{"NoName", changed(synchronet, 241, pascalString("", 35))},
           Case{"NameLength36",
                changed(synchronet, 241, std::string(1, char{36}) + std::string(36, 'x'))},
           Case{"ControlByteInTheName", changed(synchronet, 241, pascalString("Jo\x1Bn", 35))},
           Case{"NameLongerThanItsText", changed(synchronet, 241,
                                                 "\x0A"
                                                 "John")},
           Case{"SynchronetsBooleanAt701NotOne", changed(synchronet, 701, "\x02")},
           // A text file given the name: no NUL among the bytes read.
           Case{"TextOfAnOlderLength", std::string(1000, 'x').replace(241, 5, "\x04John")},
           // icy_board's length holds its own layout, not a Pascal string.
           Case{"PascalNameAtIcyBoardsLength", resized(synchronet, 2267)},
           Case{"IcyBoardNameWithAControlByte", changed(icyBoard, 238, bareString("Jo\x01n", 35))},
           Case{"IcyBoardNoName", changed(icyBoard, 238, bareString("", 35))},
           Case{"IcyBoardBytesAfterItsPadding",
                changed(icyBoard, 238, std::string("John") + '\0' + "Doe")},
           Case{"IcyBoardsLayoutAtAnotherLength", resized(icyBoard, 2363)},
       }) {
    EXPECT_FALSE(isExitinfoBbs(c.file)) << c.name;
    // The verdict must rest on the bytes read alone. In the text case asRead puts NULs everywhere
    // else, so a search of the whole file for a NUL would wrongly accept it.
    EXPECT_FALSE(isExitinfoBbs(asRead(c.file))) << c.name;
  }
}

}  // namespace
}  // namespace voskelt::test
