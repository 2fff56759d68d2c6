#include "setup/exitinfo_bbs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "setup/text_lines.h"

namespace voskelt {

namespace {

enum class RecordLayout { TooShort, Older, QuickBbs290, IcyBoard, RemoteAccess2 };

constexpr std::size_t kQuickBbs290Bytes = 903;
constexpr std::size_t kIcyBoardBytes = 2267;
constexpr std::size_t kRemoteAccess2Bytes = 2363;

RecordLayout layoutOfLength(std::uint64_t length) {
  if (length < kExitinfoFewestBytes) return RecordLayout::TooShort;
  if (length == kQuickBbs290Bytes) return RecordLayout::QuickBbs290;
  if (length == kIcyBoardBytes) return RecordLayout::IcyBoard;
  if (length >= kRemoteAccess2Bytes) return RecordLayout::RemoteAccess2;
  return RecordLayout::Older;
}

constexpr ByteRange kRate{0, 2};
constexpr std::size_t kNameLengthOffset = 241;
constexpr std::size_t kNameWidth = 35;
// The name's length at 241 and its 35 bytes, and the three bytes of the
// time log before it, zero in Synchronet's record: a NUL that a text file
// given the name has not.
constexpr ByteRange kPascalName{238, 39};
// icy_board writes the name with no length byte, NUL-padded, from 238; its
// city follows at 273.
constexpr ByteRange kBareName{238, kNameWidth};
constexpr ByteRange kAttribute{360, 1};
constexpr ByteRange kRemoteAccessAttribute{675, 1};
constexpr ByteRange kAnsiCapable{701, 1};
constexpr unsigned char kAnsiBit = 0x08;

constexpr std::array kOlderReads = {kRate, kPascalName, kAttribute};
constexpr std::array kQuickBbs290Reads = {kRate, kPascalName, kAttribute, kAnsiCapable};
constexpr std::array kRemoteAccess2Reads = {kRate, kPascalName, kRemoteAccessAttribute};
constexpr std::array kIcyBoardReads = {kRate, kBareName};

// What each layout holds of the caller that the door has no use for: the
// location, the password (QuickBBS 2.75 and RemoteAccess 1.x kept it at
// 303) or its CRCs, the phones, the address, the birth date.
constexpr std::array<ByteRange, 3> kOlderPrivate = {{{277, 26}, {303, 16}, {319, 26}}};
constexpr std::array<ByteRange, 6> kRemoteAccess2Private = {
    {{277, 26}, {624, 4}, {628, 32}, {1137, 9}, {1210, 16}, {1313, 4}}};
constexpr std::array<ByteRange, 6> kIcyBoardPrivate = {
    {{273, 225}, {613, 4}, {617, 30}, {1114, 8}, {1179, 15}, {1274, 4}}};

template <std::size_t R, std::size_t P>
constexpr bool keepsClear(const std::array<ByteRange, R>& reads,
                          const std::array<ByteRange, P>& privates) {
  for (const ByteRange& read : reads) {
    for (const ByteRange& place : privates) {
      if (read.offset < place.offset + place.length && place.offset < read.offset + read.length) {
        return false;
      }
    }
  }
  return true;
}
static_assert(keepsClear(kOlderReads, kOlderPrivate));
static_assert(keepsClear(kQuickBbs290Reads, kOlderPrivate));
static_assert(keepsClear(kRemoteAccess2Reads, kRemoteAccess2Private));
static_assert(keepsClear(kIcyBoardReads, kIcyBoardPrivate));

std::span<const ByteRange> readsOf(RecordLayout layout) {
  switch (layout) {
    case RecordLayout::Older:
      return kOlderReads;
    case RecordLayout::QuickBbs290:
      return kQuickBbs290Reads;
    case RecordLayout::RemoteAccess2:
      return kRemoteAccess2Reads;
    case RecordLayout::IcyBoard:
      return kIcyBoardReads;
    case RecordLayout::TooShort:
      break;
  }
  return {};
}

std::string_view at(std::string_view record, const ByteRange& range) {
  return record.substr(static_cast<std::size_t>(range.offset), range.length);
}

unsigned char byteAt(std::string_view record, std::size_t offset) {
  return static_cast<unsigned char>(record[offset]);
}

unsigned char byteAt(std::string_view record, const ByteRange& range) {
  return byteAt(record, static_cast<std::size_t>(range.offset));
}

bool isPrintable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte != 0x7F;
  });
}

// The name as the layout writes it; nothing when it is not whole.
std::optional<std::string_view> nameOf(std::string_view record, RecordLayout layout) {
  if (layout == RecordLayout::IcyBoard) {
    const std::string_view field = at(record, kBareName);
    const std::string_view name = field.substr(0, field.find('\0'));
    const std::string_view padding = field.substr(name.size());
    const bool padded = padding.find_first_not_of('\0') == std::string_view::npos;
    if (name.empty() || !isPrintable(name) || !padded) return std::nullopt;
    return name;
  }
  const std::size_t length = byteAt(record, kNameLengthOffset);
  if (length < 1 || length > kNameWidth) return std::nullopt;
  const std::string_view name = record.substr(kNameLengthOffset + 1, length);
  if (!isPrintable(name)) return std::nullopt;
  return name;
}

bool isBinary(std::string_view record, RecordLayout layout) {
  const std::span<const ByteRange> reads = readsOf(layout);
  return std::any_of(reads.begin(), reads.end(), [record](const ByteRange& range) {
    return at(record, range).find('\0') != std::string_view::npos;
  });
}

bool usesAnsi(std::string_view record, RecordLayout layout) {
  switch (layout) {
    case RecordLayout::Older:
      return (byteAt(record, kAttribute) & kAnsiBit) != 0;
    case RecordLayout::QuickBbs290:
      return (byteAt(record, kAttribute) & kAnsiBit) != 0 || byteAt(record, kAnsiCapable) != 0;
    case RecordLayout::RemoteAccess2:
      return (byteAt(record, kRemoteAccessAttribute) & kAnsiBit) != 0;
    case RecordLayout::IcyBoard:
      // icy_board sets bit 3 for its plain ANSI, Avatar and RIP modes but
      // not for its default, colour ANSI, and marks a plain-text caller
      // nowhere in the record: its callers are greeted in colour.
      return true;
    case RecordLayout::TooShort:
      break;
  }
  return false;
}

}  // namespace

std::span<const ByteRange> exitinfoBytesRead(std::uint64_t fileSize) {
  return readsOf(layoutOfLength(fileSize));
}

bool isExitinfoBbs(std::string_view recordBytes) {
  const RecordLayout layout = layoutOfLength(recordBytes.size());
  if (layout == RecordLayout::TooShort || !isBinary(recordBytes, layout)) return false;
  // Synchronet's byte 701 is a Pascal boolean.
  if (layout == RecordLayout::QuickBbs290 && byteAt(recordBytes, kAnsiCapable) > 1) return false;
  return nameOf(recordBytes, layout).has_value();
}

CallerFacts exitinfoBbsFacts(std::string_view recordBytes) {
  const RecordLayout layout = layoutOfLength(recordBytes.size());
  CallerFacts facts;
  facts.localDisplay = true;
  if (layout == RecordLayout::TooShort) {
    facts.connectRate = kDefaultRate;
    return facts;
  }
  facts.ansiGraphics = usesAnsi(recordBytes, layout);
  facts.firstName = firstWord(nameOf(recordBytes, layout).value_or(std::string_view{}));
  const unsigned rate = byteAt(recordBytes, 0) | (unsigned{byteAt(recordBytes, 1)} << 8U);
  facts.connectRate = rate == 0 ? std::string(kDefaultRate) : std::to_string(rate);
  return facts;
}

}  // namespace voskelt
