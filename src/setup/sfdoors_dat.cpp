/*
 * Recognises an SFDOORS.DAT by the shape of a few lines and takes the caller's facts from it. The
 * test and the reader each split the text anew and share only the line numbers below.
 */
#include "setup/sfdoors_dat.h"

#include "setup/text_lines.h"

namespace voskelt {

namespace {

constexpr std::size_t kUserNumberLine = 1;
constexpr std::size_t kFirstNameLine = 4;
constexpr std::size_t kRateLine = 5;
constexpr std::size_t kPortLine = 6;
constexpr std::size_t kGraphicsLine = 10;

}  // namespace

bool isSfdoorsDat(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kSfdoorsDatFewestLines);
  const std::string_view graphics = lineAt(lines, kGraphicsLine);
  // Splitting stops at 30 lines, so equality here means at least 30.
  return lines.size() == kSfdoorsDatFewestLines && isNumber(lineAt(lines, kUserNumberLine)) &&
         isNumber(lineAt(lines, kRateLine)) && isNumber(lineAt(lines, kPortLine)) &&
         !graphics.empty() && (graphics[0] == 'T' || graphics[0] == 'F');
}

CallerFacts sfdoorsDatFacts(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kGraphicsLine);
  CallerFacts facts;
  facts.connectRate = textFileRate(lineAt(lines, kRateLine));
  facts.localDisplay = true;
  facts.firstName = firstWord(lineAt(lines, kFirstNameLine));
  // Taking substr first lets an empty line compare as not "T", where indexing would be invalid.
  facts.ansiGraphics = lineAt(lines, kGraphicsLine).substr(0, 1) == "T";
  return facts;
}

}  // namespace voskelt
