/*
 * Recognises a CALLINFO.BBS by its shape and takes the caller's facts from fixed line numbers. The
 * test and the extraction each split the text themselves and share no state; the extraction does
 * not repeat the test, so the layout must be settled first.
 */
#include "setup/callinfo_bbs.h"

#include "setup/text_lines.h"

namespace voskelt {

namespace {

constexpr std::size_t kNameLine = 1;
constexpr std::size_t kRateCodeLine = 2;
constexpr std::size_t kColourLine = 6;
constexpr std::size_t kLocalLine = 28;
constexpr std::size_t kRateLine = 31;

}  // namespace

bool isCallinfoBbs(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kCallinfoBbsFewestLines);
  const std::string_view rateCode = lineAt(lines, kRateCodeLine);
  const std::string_view colour = lineAt(lines, kColourLine);
  // The split stops at 25 lines, so equality means "at least": 36 lines pass, 24 do not.
  return lines.size() == kCallinfoBbsFewestLines && rateCode.size() == 1 && isNumber(rateCode) &&
         (colour == "COLOR" || colour == "MONO");
}

CallerFacts callinfoBbsFacts(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kRateLine);
  CallerFacts facts;
  facts.localLogin = lineAt(lines, kLocalLine) == "LOCAL";
  facts.connectRate = textFileRate(lineAt(lines, kRateLine));
  facts.localDisplay = true;
  facts.firstName = firstWord(lineAt(lines, kNameLine));
  facts.ansiGraphics = lineAt(lines, kColourLine) == "COLOR";
  return facts;
}

}  // namespace voskelt
