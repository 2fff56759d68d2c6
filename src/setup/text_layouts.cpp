#include "setup/text_layouts.h"

#include "platform/line_texts.h"
#include "setup/text_lines.h"

namespace voskelt {

namespace {

// "COM" and a number, such as "COM1".
bool isComPort(std::string_view line) {
  return !comPortDigits(line, ComLetters::Capitals).value_or(std::string_view{}).empty();
}

bool isOneDigit(std::string_view line) { return line.size() == 1 && isNumber(line); }

}  // namespace

bool isDoorSys(std::string_view fileBytes) {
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
  const std::vector<std::string_view> lines = textLines(fileBytes, kDorinfoDefMostLines + 1);
  const std::string_view rate = lineAt(lines, 5);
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

bool isDoor32Sys(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kDoor32SysLines);
  return isOneDigit(lineAt(lines, 1)) && lines.size() == kDoor32SysLines;
}

}  // namespace voskelt
