#include "setup/dorinfo_def.h"

#include "platform/line_texts.h"
#include "setup/text_lines.h"

namespace voskelt {

namespace {

constexpr std::size_t kPortLine = 4;
constexpr std::size_t kRateLine = 5;
constexpr std::size_t kReservedLine = 6;
constexpr std::size_t kNameLine = 7;
constexpr std::size_t kGraphicsLine = 10;
// icy_board ends line 5 with an empty line of its own, so its reserved 0 is
// on 7, and it writes the names twice: the graphics come three lines later.
constexpr std::size_t kShiftedNameLine = 8;
constexpr std::size_t kShiftedGraphicsLine = 13;

// The port's number: "COM1" gives "1".
std::string_view portNumber(std::string_view line) {
  return comPortDigits(line, ComLetters::Capitals).value_or(std::string_view{});
}

bool isShifted(const std::vector<std::string_view>& lines) {
  return lineAt(lines, kReservedLine).empty() && lineAt(lines, kReservedLine + 1) == "0";
}

}  // namespace

bool isDorinfoDef(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kDorinfoDefMostLines + 1);
  const std::string_view rate = lineAt(lines, kRateLine);
  return lines.size() >= kDorinfoDefFewestLines && lines.size() <= kDorinfoDefMostLines &&
         !portNumber(lineAt(lines, kPortLine)).empty() && !rate.empty() && rate[0] >= '0' &&
         rate[0] <= '9';
}

CallerFacts dorinfoDefFacts(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kShiftedGraphicsLine);
  const bool shifted = isShifted(lines);
  CallerFacts facts;
  facts.localLogin = portNumber(lineAt(lines, kPortLine)) == "0";
  // "38400 BAUD,N,8,1"; ENiGMA writes the number alone.
  const std::optional<std::uint32_t> rate = parseRate(lineAt(lines, kRateLine), RateEnd::AnyText);
  facts.connectRate = rate ? std::to_string(*rate) : std::string(kDefaultRate);
  facts.localDisplay = true;
  facts.firstName = firstWord(lineAt(lines, shifted ? kShiftedNameLine : kNameLine));
  facts.ansiGraphics = lineAt(lines, shifted ? kShiftedGraphicsLine : kGraphicsLine) != "0";
  return facts;
}

}  // namespace voskelt
