#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/files.h"
#include "state/caller_facts.h"

namespace voskelt {

// EXITINFO.BBS, the binary record of QuickBBS and RemoteAccess doors, told
// apart by its length: 903 bytes Synchronet's QuickBBS 2.90 record, 2267
// icy_board's own, 2363 or more RemoteAccess 2.x, any other of 452 or more
// an older host's. Its bytes are read only where the door's facts lie
// (exitinfoBytesRead): the password, its CRCs, the phones, the address and
// the birth date lie between them and are never read.
inline constexpr std::size_t kExitinfoFewestBytes = 452;

// Where the door reads a record of `fileSize` bytes: the rate, the name and
// the ANSI bits; nothing for a file too short to be a record.
std::span<const ByteRange> exitinfoBytesRead(std::uint64_t fileSize);

// `recordBytes` is the file as far as it was read, its bytes in their
// places, zero where nothing was read. It is a record of its length when
// it is binary (a NUL among the bytes read) and its name is whole: a length
// of 1 to 35 at byte 241 and that many printable bytes after it, or in
// icy_board's record, which writes it with no length, printable bytes from
// byte 238 to its NUL padding.
bool isExitinfoBbs(std::string_view recordBytes);

// The rate word at byte 0, the first word of the name, ANSI from the
// attribute's bit 3 (byte 360, or 675 in RemoteAccess 2.x; Synchronet's
// record says it at byte 701 too). No byte tells a local login.
CallerFacts exitinfoBbsFacts(std::string_view recordBytes);

}  // namespace voskelt
