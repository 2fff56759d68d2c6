/*
 * Recognises a DOOR32.SYS and turns its lines into the caller's facts, including a descriptor for
 * the caller's line when the file gives a usable one. Door::takeHandedLine later passes the
 * socketHandle among the caller's facts to takeOver, so a misread number would pick the wrong
 * line.
 */
#include "setup/door32_sys.h"

#include <charconv>

#include "setup/text_lines.h"

namespace voskelt {

namespace {

constexpr std::size_t kCommTypeLine = 1;
constexpr std::size_t kHandleLine = 2;
constexpr std::size_t kRateLine = 3;
constexpr std::size_t kRealNameLine = 6;
constexpr std::size_t kAliasLine = 7;
constexpr std::size_t kEmulationLine = 10;

bool isOneDigit(std::string_view line) {
  return line.size() == 1 && line[0] >= '0' && line[0] <= '9';
}

// A descriptor number; hosts write -1 or 0 where they hand none.
std::optional<int> handle(std::string_view line) {
  int fd = -1;
  const auto [end, status] = std::from_chars(line.data(), line.data() + line.size(), fd);
  // from_chars stops at the first character it cannot use, so the end check refuses "12x"; a
  // number too large for int shows in status, and "-1" parses but is negative.
  if (line.empty() || status != std::errc{} || end != line.data() + line.size() || fd < 0) {
    return std::nullopt;
  }
  return fd;
}

}  // namespace

bool isDoor32Sys(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kDoor32SysLines);
  return isOneDigit(lineAt(lines, kCommTypeLine)) && lines.size() == kDoor32SysLines;
}

CallerFacts door32SysFacts(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kEmulationLine);
  CallerFacts facts;
  facts.localLogin = lineAt(lines, kCommTypeLine) == "0";
  facts.socketHandle = handle(lineAt(lines, kHandleLine));
  facts.connectRate = textFileRate(lineAt(lines, kRateLine));
  facts.localDisplay = true;
  std::string_view name = firstWord(lineAt(lines, kRealNameLine));
  if (lineAt(lines, kRealNameLine).empty()) name = firstWord(lineAt(lines, kAliasLine));
  facts.firstName = name;
  const std::string_view emulation = lineAt(lines, kEmulationLine);
  // The digit test comes first so that an empty line is never indexed; "3" means ANSI, "0" and
  // "10" do not.
  facts.ansiGraphics = isOneDigit(emulation) && emulation[0] >= '1' && emulation[0] <= '4';
  return facts;
}

}  // namespace voskelt
