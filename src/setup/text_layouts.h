#pragma once

#include <cstddef>
#include <string_view>

namespace voskelt {

// The content tests of the text layouts, one for each row of the table of
// readers that reads lines (caller_file.cpp). Each takes a file only where
// no row before its own would.

// DOOR.SYS, as most of today's hosts write it: 52 lines, or its first 31.
inline constexpr std::size_t kDoorSysLines = 31;

// Whether the text is a DOOR.SYS: a first line of "COM" and a number, with
// or without its colon, and at least 31 lines.
bool isDoorSys(std::string_view fileBytes);

// CHAIN.TXT, WWIV's: 30 lines, or more after them.
inline constexpr std::size_t kChainTxtLines = 30;

// Whether the text is a CHAIN.TXT: at least 30 lines, the first a number,
// line 30 "8N1".
bool isChainTxt(std::string_view fileBytes);

// SFDOORS.DAT: 32 lines, or 39 as icy_board writes it.
inline constexpr std::size_t kSfdoorsDatFewestLines = 30;

// Whether the text is an SFDOORS.DAT: at least 30 lines, lines 1, 5 and 6
// numbers (the user's, the rate, the port), line 10 beginning "T" or "F".
bool isSfdoorsDat(std::string_view fileBytes);

// CALLINFO.BBS: 31 lines, or 36 with the ones newer hosts add.
inline constexpr std::size_t kCallinfoBbsFewestLines = 25;

// Whether the text is a CALLINFO.BBS: at least 25 lines, line 2 one digit
// (the rate's code), line 6 "COLOR" or "MONO".
bool isCallinfoBbs(std::string_view fileBytes);

// DORINFOx.DEF: 13 lines, or their first 12; icy_board's has 16.
inline constexpr std::size_t kDorinfoDefFewestLines = 12;
inline constexpr std::size_t kDorinfoDefMostLines = 16;

// Whether the text is a DORINFOx.DEF: 12 to 16 lines, line 4 "COM" and a
// number, line 5 beginning with a digit.
bool isDorinfoDef(std::string_view fileBytes);

// TRIBBS.SYS: 18 lines, 19 as Synchronet writes it.
inline constexpr std::size_t kTribbsSysFewestLines = 18;
inline constexpr std::size_t kTribbsSysMostLines = 19;

// Whether the text is a TRIBBS.SYS: 18 or 19 lines, lines 1, 4 and 7
// numbers (the user's, the security level, the minutes left), lines 5 and
// 6 "Y" or "N" (expert, ANSI).
bool isTribbsSys(std::string_view fileBytes);

// DOOR32.SYS: 11 lines, no password.
inline constexpr std::size_t kDoor32SysLines = 11;

// Whether the text is a DOOR32.SYS: a first line of one digit, and at
// least 11 lines.
bool isDoor32Sys(std::string_view fileBytes);

}  // namespace voskelt
