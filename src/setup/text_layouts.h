#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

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

// Whether icy_board wrote the TRIBBS.SYS: it leaves the birth date out, so
// its later lines are one line earlier, "Y" or "N" on line 14 where the
// others have the locked rate (the birth date, being private, tells
// nothing).
bool isIcyBoardTribbsSys(const std::vector<std::string_view>& lines);

// DOORFILE.SR: 8 lines, 9 as icy_board writes it (the city on line 4).
inline constexpr std::size_t kDoorfileSrLines = 8;

// Whether the text is a DOORFILE.SR: lines 2 and 3 "0", "1" or "-1" (ANSI,
// IBM characters), then 8 lines with 4 to 7 numbers, or icy_board's 9 with
// 5 to 8 numbers.
bool isDoorfileSr(std::string_view fileBytes);

// Whether icy_board wrote the DOORFILE.SR: 9 lines, the city on line 4
// (which, being private, tells nothing).
bool isIcyBoardDoorfileSr(const std::vector<std::string_view>& lines);

// XTRN.DAT, Synchronet's: 51 lines and one for each of its programs.
inline constexpr std::size_t kXtrnDatFewestLines = 51;
inline constexpr std::size_t kXtrnDatProgramsLine = 32;

// Whether the text is an XTRN.DAT: lines 7 to 9 numbers (the nodes, this
// node, the seconds left), line 10 "Yes", "Mono" or "No", line 32 the
// number N of programs, and 51 + N lines in all.
bool isXtrnDat(std::string_view fileBytes);

// JUMPER.DAT: 17 lines.
inline constexpr std::size_t kJumperDatLines = 17;

// Whether the text is a JUMPER.DAT: 17 lines, lines 4 and 8 to 11 numbers,
// lines 12 to 17 "TRUE" or "FALSE".
bool isJumperDat(std::string_view fileBytes);

// CURRUSER.BBS: 14 lines.
inline constexpr std::size_t kCurruserBbsLines = 14;

// Whether the text is a CURRUSER.BBS: 14 lines, lines 2, 3, 6, 7 and 13
// numbers, lines 8 to 10 "N", "8", "1", line 14 "ANSI", "IBM" or "NONE".
bool isCurruserBbs(std::string_view fileBytes);

// UTIDOOR.TXT: 5 lines.
inline constexpr std::size_t kUtidoorTxtLines = 5;

// Whether the text is a UTIDOOR.TXT: 5 lines, lines 2 to 5 numbers. So
// plain a shape tells it only where its name does.
bool isUtidoorTxt(std::string_view fileBytes);

// DOOR32.SYS: 11 lines, no password.
inline constexpr std::size_t kDoor32SysLines = 11;

// Whether the text is a DOOR32.SYS: a first line of one digit, and at
// least 11 lines.
bool isDoor32Sys(std::string_view fileBytes);

}  // namespace voskelt
