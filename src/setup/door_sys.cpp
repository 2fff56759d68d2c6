/*
 * Recognises a DOOR.SYS by its port line and length, and reads the caller's facts from lines
 * within the first 20. Both steps go through portNumber, so they agree on what a port is.
 */
#include "setup/door_sys.h"

#include "platform/line_texts.h"
#include "setup/text_lines.h"

namespace voskelt {

namespace {

constexpr std::size_t kPortLine = 1;
constexpr std::size_t kRateLine = 2;
constexpr std::size_t kScreenLine = 6;
constexpr std::size_t kNameLine = 10;
constexpr std::size_t kGraphicsLine = 20;

// The port's number: "COM1:" or "COM1" gives "1".
std::string_view portNumber(std::string_view line) {
  if (!line.empty() && line.back() == ':') line.remove_suffix(1);
  // A line that names no port becomes an empty view, which fails the layout test and never equals
  // the local port's "0".
  return comPortDigits(line, ComLetters::Capitals).value_or(std::string_view{});
}

}  // namespace

bool isDoorSys(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kDoorSysLines);
  return !portNumber(lineAt(lines, kPortLine)).empty() && lines.size() == kDoorSysLines;
}

CallerFacts doorSysFacts(std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, kGraphicsLine);
  CallerFacts facts;
  // Port 0 marks a local caller: "COM0:" gives "0", "COM1:" gives "1".
  facts.localLogin = portNumber(lineAt(lines, kPortLine)) == "0";
  facts.connectRate = textFileRate(lineAt(lines, kRateLine));
  facts.localDisplay = lineAt(lines, kScreenLine) == "Y";
  facts.firstName = firstWord(lineAt(lines, kNameLine));
  facts.ansiGraphics = lineAt(lines, kGraphicsLine) == "GR";
  return facts;
}

}  // namespace voskelt
