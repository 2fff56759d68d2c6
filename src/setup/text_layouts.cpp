/*
 * Tells the text drop files apart by line counts and by the form of a few lines, without keeping
 * any of their content. Each test splits the file with a limit on the number of lines and then
 * checks chosen lines, numbered from 1. The limit carries meaning: a layout that may run longer is
 * split at its fewest lines, while one with a fixed or greatest length is split one line further,
 * so that a longer file shows itself. The icy_board tests take lines that are already split, so
 * callers can share them.
 */
#include "setup/text_layouts.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "platform/line_texts.h"
#include "setup/text_lines.h"

namespace voskelt {

namespace {

// "COM" and a number, such as "COM1".
bool isComPort(std::string_view line) {
  // Both a line that is no port name and a "COM" without digits end up as an empty text here, and
  // so are refused.
  return !comPortDigits(line, ComLetters::Capitals).value_or(std::string_view{}).empty();
}

bool isOneDigit(std::string_view line) { return line.size() == 1 && isNumber(line); }

// Both ends are included: 5 and 8 test four lines.
bool areNumbers(const std::vector<std::string_view>& lines, std::size_t first, std::size_t last) {
  for (std::size_t number = first; number <= last; ++number) {
    if (!isNumber(lineAt(lines, number))) return false;
  }
  return true;
}

bool isOneOf(std::string_view line, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), line) != words.end();
}

}  // namespace

bool isDoorSys(std::string_view fileBytes) {
  // With the limit at 31, a 52-line file also yields 31 lines, so the equality below accepts both
  // lengths.
  const std::vector<std::string_view> lines = textLines(fileBytes, kDoorSysLines);
  std::string_view port = lineAt(lines, 1);
  if (!port.empty() && port.back() == ':') port.remove_suffix(1);
  return isComPort(port) && lines.size() == kDoorSysLines;
}

bool isChainTxt(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kChainTxtLines);
  return lines.size() == kChainTxtLines && isNumber(lineAt(lines, 1)) && lineAt(lines, 30) == "8N1";
}

bool isSfdoorsDat(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kSfdoorsDatFewestLines);
  const std::string_view graphics = lineAt(lines, 10);
  return lines.size() == kSfdoorsDatFewestLines && isNumber(lineAt(lines, 1)) &&
         isNumber(lineAt(lines, 5)) && isNumber(lineAt(lines, 6)) && !graphics.empty() &&
         (graphics[0] == 'T' || graphics[0] == 'F');
}

bool isCallinfoBbs(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kCallinfoBbsFewestLines);
  const std::string_view colour = lineAt(lines, 6);
  return lines.size() == kCallinfoBbsFewestLines && isOneDigit(lineAt(lines, 2)) &&
         (colour == "COLOR" || colour == "MONO");
}

bool isDorinfoDef(std::string_view fileBytes) {
  // A file of 17 or more lines yields 17 and is refused; with a limit of 16 it would pass for one
  // of 16.
  const std::vector<std::string_view> lines = textLines(fileBytes, kDorinfoDefMostLines + 1);
  const std::string_view rate = lineAt(lines, 5);
  // Only the first character of the rate line has to be a digit, so text may follow the number;
  // the empty test has to come before rate[0].
  return lines.size() >= kDorinfoDefFewestLines && lines.size() <= kDorinfoDefMostLines &&
         isComPort(lineAt(lines, 4)) && !rate.empty() && rate[0] >= '0' && rate[0] <= '9';
}

bool isTribbsSys(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kTribbsSysMostLines + 1);
  const auto isYesOrNo = [](std::string_view line) { return line == "Y" || line == "N"; };
  return lines.size() >= kTribbsSysFewestLines && lines.size() <= kTribbsSysMostLines &&
         isNumber(lineAt(lines, 1)) && isNumber(lineAt(lines, 4)) && isNumber(lineAt(lines, 7)) &&
         isYesOrNo(lineAt(lines, 5)) && isYesOrNo(lineAt(lines, 6));
}

bool isIcyBoardTribbsSys(const std::vector<std::string_view>& lines) {
  return isOneOf(lineAt(lines, 14), {"Y", "N"});
}

// Meaningful only when the lines were split with a limit above 9; otherwise a longer file would
// also show 9 lines.
bool isIcyBoardDoorfileSr(const std::vector<std::string_view>& lines) {
  return lines.size() == kDoorfileSrLines + 1;
}

bool isDoorfileSr(std::string_view fileBytes) {
  // The limit of 10 leaves room for both lengths, 8 and 9, and still exposes anything longer.
  const std::vector<std::string_view> lines = textLines(fileBytes, kDoorfileSrLines + 2);
  const auto isFlag = [](std::string_view line) { return isOneOf(line, {"0", "1", "-1"}); };
  if (!isFlag(lineAt(lines, 2)) || !isFlag(lineAt(lines, 3))) return false;
  if (isIcyBoardDoorfileSr(lines)) return areNumbers(lines, 5, 8);
  return lines.size() == kDoorfileSrLines && areNumbers(lines, 4, 7);
}

bool isXtrnDat(std::string_view fileBytes) {
  // The exact total matters here and has no fixed maximum, so the file's size in bytes serves as
  // the limit.
  const std::vector<std::string_view> lines = textLines(fileBytes, fileBytes.size());
  const std::string_view count = lineAt(lines, kXtrnDatProgramsLine);
  std::size_t programs = 0;
  // from_chars stops at the first character that is no digit and would take "3x" as 3, so isNumber
  // also tests the whole line; the status refuses a number too large for size_t.
  const auto [end, status] = std::from_chars(count.data(), count.data() + count.size(), programs);
  return lines.size() >= kXtrnDatFewestLines && areNumbers(lines, 7, 9) &&
         isOneOf(lineAt(lines, 10), {"Yes", "Mono", "No"}) && isNumber(count) &&
         status == std::errc{} && lines.size() - kXtrnDatFewestLines == programs;
}

bool isJumperDat(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kJumperDatLines + 1);
  // These six lines are tested before the line count, but a file of the wrong length is still
  // refused by the return below.
  for (std::size_t number = 12; number <= kJumperDatLines; ++number) {
    if (!isOneOf(lineAt(lines, number), {"TRUE", "FALSE"})) return false;
  }
  return lines.size() == kJumperDatLines && isNumber(lineAt(lines, 4)) && areNumbers(lines, 8, 11);
}

bool isCurruserBbs(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kCurruserBbsLines + 1);
  return lines.size() == kCurruserBbsLines && areNumbers(lines, 2, 3) && areNumbers(lines, 6, 7) &&
         isNumber(lineAt(lines, 13)) && lineAt(lines, 8) == "N" && lineAt(lines, 9) == "8" &&
         lineAt(lines, 10) == "1" && isOneOf(lineAt(lines, 14), {"ANSI", "IBM", "NONE"});
}

bool isUtidoorTxt(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kUtidoorTxtLines + 1);
  return lines.size() == kUtidoorTxtLines && areNumbers(lines, 2, kUtidoorTxtLines);
}

bool isDoor32Sys(std::string_view fileBytes) {
  // Lines after the eleventh are not split off and so cannot cause a refusal.
  const std::vector<std::string_view> lines = textLines(fileBytes, kDoor32SysLines);
  return isOneDigit(lineAt(lines, 1)) && lines.size() == kDoor32SysLines;
}

}  // namespace voskelt
