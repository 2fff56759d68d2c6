/*
 * Builds sample EXITINFO.BBS records in several hosts' layouts, each paired with its private byte
 * ranges and the caller facts expected from it. The layout functions place encoded pieces by
 * offset in an ExitinfoRecord, whose bytes() lays them over a zeroed record of the stated length.
 * exitinfoSamples() then joins records, ranges and expected values into one table. A field that
 * moves in a layout function must move in that layout's range list too.
 */
#include "support/exitinfo_records.h"

#include <algorithm>
#include <utility>

#include "support/host_drop_files.h"

namespace voskelt::test {

// Pieces go in by rising offset, so a later one wins where two overlap. One that starts inside but
// runs over the end lengthens the string: four bytes at 450 in a record of 452 make 454, and the
// last resize cuts it back.
std::string ExitinfoRecord::bytes() const {
  std::string all(length, '\0');
  for (const auto& [offset, placed] : bytesAt) {
    if (offset < length) all.replace(offset, placed.size(), placed);
  }
  all.resize(length, '\0');
  return all;
}

// Takes width + 1 bytes: "12:34" with width 5 becomes the count 5 and five characters, so at 345
// it ends just before 351. The count is one byte, so the width must not exceed 255.
std::string pascalString(std::string_view text, std::size_t width) {
  const std::string_view kept = text.substr(0, width);
  std::string field(1, static_cast<char>(kept.size()));
  field += kept;
  field.resize(width + 1, '\0');
  return field;
}

// A text as long as the width leaves no NUL at its end, so the next field follows its last letter
// directly.
std::string bareString(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, '\0');
  return field;
}

// Low byte first: 38400 is 0x9600 and gives 0x00, 0x96. The braces build the string from two
// characters, so a zero byte is kept.
std::string word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFFU), static_cast<char>(value >> 8U)};
}

std::string longWord(std::uint32_t value) {
  return word(static_cast<std::uint16_t>(value & 0xFFFFU)) +
         word(static_cast<std::uint16_t>(value >> 16U));
}

void PrintTo(const ExitinfoSample& sample, std::ostream* os) { *os << sample.name; }

namespace {

constexpr std::uint32_t kPasswordCrc = 0x5EC12E7B;
constexpr std::uint8_t kAnsiAttribute = 0x08;
constexpr std::uint8_t kFemaleAttribute = 0x80;
// Set beside the ANSI bit so that the byte is not zero without ANSI: a reader has to test the bit,
// not the whole byte.
constexpr std::uint8_t kMorePromptAttribute = 0x04;

// Synchronet's QuickBBS 2.90 record: the DTE rate, the name as stored,
// both the attribute's ANSI bit and byte 701 from the caller's terminal.
// It leaves the password's CRC 0 and writes the phone twice.
ExitinfoRecord synchronetExitinfo(std::string_view name, bool ansi, bool female) {
  ExitinfoRecord record{903, {}};
  auto& at = record.bytesAt;
  at[0] = word(38400);
  at[2] = longWord(4711);                // calls
  at[6] = pascalString("Jane Roe", 35);  // the last caller
  at[42] = pascalString("jroe", 35);     // and her handle
  at[241] = pascalString(name, 35);
  at[277] = pascalString("Anytown, ST", 25);
  at[319] = pascalString("555-0101", 12);
  at[332] = pascalString("555-0101", 12);
  at[345] = pascalString("12:34", 5);
  at[351] = pascalString("01/02/27", 8);
  // Mary Jones, female and without ANSI, gets 0x80 + 0x04 = 0x84; John Smith, with ANSI, gets 0x08
  // + 0x04 = 0x0C.
  at[360] =
      std::string(1, static_cast<char>((ansi ? kAnsiAttribute : 0) |
                                       (female ? kFemaleAttribute : 0) | kMorePromptAttribute));
  at[373] = word(50);
  at[646] = std::string(1, '\1');  // graphics
  at[701] = std::string(1, ansi ? '\1' : '\0');
  return record;
}

// Offset and length, counting a Pascal string's leading byte: the town of width 25 takes 26. The
// range at 319 spans both phones, 13 bytes each, and ends at 345 where the time begins.
const std::vector<ByteRange> kSynchronetPrivate = {{277, 26}, {303, 16}, {319, 26}};

// RemoteAccess 2.x as its doors read it.
ExitinfoRecord remoteAccess2Exitinfo(std::string_view name, bool ansi, std::uint16_t rate) {
  ExitinfoRecord record{2363, {}};
  auto& at = record.bytesAt;
  at[0] = word(rate);
  at[241] = pascalString(name, 35);
  at[277] = pascalString("Anytown", 25);
  at[507] = pascalString("zeus", 35);  // the handle
  at[624] = longWord(kPasswordCrc);
  at[628] = pascalString("555-0101", 15);
  at[644] = pascalString("555-0102", 15);
  at[675] = std::string(1, static_cast<char>((ansi ? kAnsiAttribute : 0) | kMorePromptAttribute));
  at[1137] = pascalString("01-02-70", 8);
  at[1210] = pascalString(kHostFilePassword, 15);
  at[1313] = longWord(kPasswordCrc);
  return record;
}

// The range at 628 covers two adjoining phone fields of 16 bytes each; the password's CRC stands
// in two places and needs both ranges.
const std::vector<ByteRange> kRemoteAccess2Private = {{277, 26}, {624, 4},   {628, 32},
                                                      {1137, 9}, {1210, 16}, {1313, 4}};

// QuickBBS 2.75 and RemoteAccess 1.x kept the password itself at 303.
ExitinfoRecord olderExitinfo(std::size_t length, std::string_view name, bool ansi,
                             std::uint16_t rate) {
  ExitinfoRecord record{length, {}};
  auto& at = record.bytesAt;
  at[0] = word(rate);
  at[241] = pascalString(name, 35);
  at[277] = pascalString("Anytown", 25);
  at[303] = pascalString(kHostFilePassword, 15);
  at[319] = pascalString("555-0101", 12);
  at[332] = pascalString("555-0102", 12);
  at[360] = std::string(1, static_cast<char>(ansi ? kAnsiAttribute : 0));
  return record;
}

const std::vector<ByteRange> kOlderPrivate = {{277, 26}, {303, 16}, {319, 26}};

// icy_board: its constant 57600, every string bare and NUL-padded, so the
// name starts at 238; bit 3 of byte 655 set for its plain ANSI, Avatar and
// RIP modes, clear for colour ANSI and for plain text. The password is
// plain text here, as where the sysop gives doors the passwords.
ExitinfoRecord icyBoardExitinfo(std::string_view name, std::uint8_t attribute) {
  ExitinfoRecord record{2267, {}};
  auto& at = record.bytesAt;
  at[0] = word(57600);
  at[2] = longWord(4711);
  at[6] = bareString("Jane Roe", 35);
  at[41] = bareString("Jane Roe", 35);
  at[168] = "01-04-27";
  // For "John Doe" byte 241, where the other layouts keep the name's count, holds the letter n, or
  // 110, far above a width of 35.
  at[238] = bareString(name, 35);
  at[273] = bareString("Anytown", 25);
  at[348] = bareString("1 Main Street", 50);
  at[398] = bareString("Apartment 2", 50);
  at[448] = bareString("Anytown", 50);
  at[498] = bareString("jdoe", 35);
  at[613] = longWord(kPasswordCrc);
  at[617] = bareString("555-0101", 15);
  at[632] = bareString("555-0102", 15);
  at[647] = "01-03-27";
  at[655] = std::string(1, static_cast<char>(attribute));
  at[1114] = "02-01-70";
  at[1179] = bareString(kHostFilePassword, 15);
  at[1274] = longWord(kPasswordCrc);
  return record;
}

// The first range runs from the town at 273 through the three address fields to 498, taking in the
// unwritten bytes between. These strings have no count byte, so the lengths are the bare widths.
const std::vector<ByteRange> kIcyBoardPrivate = {{273, 225}, {613, 4},   {617, 30},
                                                 {1114, 8},  {1179, 15}, {1274, 4}};

}  // namespace

// The last three values of an entry are the name's first word, whether ANSI is expected, and the
// rate as text. They are written by hand, not derived from the record, so a changed record needs
// them changed too. A stored rate of 0 expects "38400", and both icy_board attribute values expect
// ANSI.
std::vector<ExitinfoSample> exitinfoSamples() {
  // The longest Synchronet name has 38 characters and loses its "III"; the whole-width icy_board
  // name has 36, loses its last letter and fills 238 to 272 without a NUL.
  return {
      {"SynchronetAnsi", "EXITINFO.BBS", synchronetExitinfo("John Smith", true, false),
       kSynchronetPrivate, "John", true, "38400"},
      {"SynchronetLowerCaseNoAnsi", "exitinfo.bbs", synchronetExitinfo("Mary Jones", false, true),
       kSynchronetPrivate, "Mary", false, "38400"},
      // Longer names are cut at 35.
      {"SynchronetLongestName", "EXITINFO.BBS",
       synchronetExitinfo("Bartholomew Fitzgerald-Worthington III", true, false),
       kSynchronetPrivate, "Bartholomew", true, "38400"},
      {"SynchronetOneLetterName", "EXITINFO.BBS", synchronetExitinfo("Q", true, false),
       kSynchronetPrivate, "Q", true, "38400"},
      {"RemoteAccess2Ansi", "EXITINFO.BBS", remoteAccess2Exitinfo("Zeus Olympios", true, 19200),
       kRemoteAccess2Private, "Zeus", true, "19200"},
      // No rate: a local caller's on DOS.
      {"RemoteAccess2NoAnsiNoRate", "EXITINFO.BBS", remoteAccess2Exitinfo("Hera", false, 0),
       kRemoteAccess2Private, "Hera", false, "38400"},
      {"QuickBbs275", "EXITINFO.BBS", olderExitinfo(477, "Ann Lee", true, 2400), kOlderPrivate,
       "Ann", true, "2400"},
      {"RemoteAccess1", "EXITINFO.BBS", olderExitinfo(1493, "Bob Lee", false, 14400), kOlderPrivate,
       "Bob", false, "14400"},
      {"OldestAt452Bytes", "EXITINFO.BBS", olderExitinfo(452, "Cy", true, 9600), kOlderPrivate,
       "Cy", true, "9600"},
      {"IcyBoardColourAnsi", "EXITINFO.BBS", icyBoardExitinfo("John Doe", 0), kIcyBoardPrivate,
       "John", true, "57600"},
      {"IcyBoardAvatar", "EXITINFO.BBS", icyBoardExitinfo("John Doe", kAnsiAttribute),
       kIcyBoardPrivate, "John", true, "57600"},
      // Its shortest names leave byte 241 NUL, as if a Pascal string of none.
      {"IcyBoardShortName", "EXITINFO.BBS", icyBoardExitinfo("Al", 0), kIcyBoardPrivate, "Al", true,
       "57600"},
      {"IcyBoardWholeWidthName", "EXITINFO.BBS",
       icyBoardExitinfo("Maximilian Alexander Featherstonehau", 0), kIcyBoardPrivate, "Maximilian",
       true, "57600"},
  };
}

}  // namespace voskelt::test
