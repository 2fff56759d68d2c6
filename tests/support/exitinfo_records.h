#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace voskelt::test {

// An EXITINFO.BBS: `length` NUL bytes with the given bytes placed at their
// offsets, cut at the end.
struct ExitinfoRecord {
  std::size_t length = 0;
  std::map<std::size_t, std::string> bytesAt;

  [[nodiscard]] std::string bytes() const;
};

// A Pascal string as QuickBBS and RemoteAccess write one: its length byte,
// then the text, NUL-padded to `width` (longer texts cut).
std::string pascalString(std::string_view text, std::size_t width);
// A text with no length byte, NUL-padded to `width`, as icy_board writes one.
std::string bareString(std::string_view text, std::size_t width);
// Little-endian, as the records hold numbers.
std::string word(std::uint16_t value);
std::string longWord(std::uint32_t value);

// One host's EXITINFO.BBS for one caller, and what the door reads from it.
struct ExitinfoSample {
  std::string name;      // the host and the caller, as a test's name
  std::string fileName;  // as the host names the file
  ExitinfoRecord record;
  // The caller's bytes the door never reads: the password or its CRCs, the
  // phones, the location and address, the birth date. Each holds a value
  // of its own (the password kHostFilePassword) for a leak to show.
  std::vector<ByteRange> privatePlaces;
  std::string firstName;
  bool ansi;
  std::string rate;
};

void PrintTo(const ExitinfoSample& sample, std::ostream* os);

// Synchronet's QuickBBS 2.90 record (903 bytes), RemoteAccess 2.x's (2363),
// the older hosts' (452 and more), icy_board's own (2267).
std::vector<ExitinfoSample> exitinfoSamples();

}  // namespace voskelt::test
