#include "setup/chain_txt.h"

#include "setup/text_lines.h"

namespace voskelt {

namespace {

constexpr std::size_t kUserNumberLine = 1;
constexpr std::size_t kAliasLine = 2;
constexpr std::size_t kRealNameLine = 3;
constexpr std::size_t kAnsiLine = 14;
constexpr std::size_t kRemoteLine = 15;
constexpr std::size_t kRateLine = 20;
constexpr std::size_t kParityLine = 30;

}  // namespace

bool isChainTxt(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kChainTxtLines);
  return lines.size() == kChainTxtLines && isNumber(lineAt(lines, kUserNumberLine)) &&
         lineAt(lines, kParityLine) == "8N1";
}

CallerFacts chainTxtFacts(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kRateLine);
  CallerFacts facts;
  facts.localLogin = lineAt(lines, kRemoteLine) == "0";
  // A local caller's rate is "KB", which is none.
  facts.connectRate = textFileRate(lineAt(lines, kRateLine));
  facts.localDisplay = true;
  const std::string_view realName = lineAt(lines, kRealNameLine);
  // The alias stands in only when the real name's line is empty.
  facts.firstName = firstWord(realName.empty() ? lineAt(lines, kAliasLine) : realName);
  facts.ansiGraphics = lineAt(lines, kAnsiLine) == "1";
  return facts;
}

}  // namespace voskelt
