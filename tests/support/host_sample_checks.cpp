/*
 * Checks that a drop file as a host writes it gives the expected caller facts, and that lines the
 * reader passes over cannot sway them. A sample is read once and compared as one string of facts.
 * Then each unread line in turn is replaced in a copy of the file, and the copy must read the same
 * as the untouched sample.
 */
#include "support/host_sample_checks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "setup/text_lines.h"
#include "support/door_fixture.h"

namespace voskelt::test {

std::string factsText(const CallerFacts& facts) {
  return "name [" + facts.firstName + "] ansi " + std::to_string(facts.ansiGraphics) + " rate [" +
         facts.connectRate + "] local login " + std::to_string(facts.localLogin) +
         " local display " + std::to_string(facts.localDisplay) + " host rules " +
         std::to_string(facts.hostRules) + " host rate under /DTE " +
         std::to_string(facts.hostRateUnderDte) + " socket " +
         (facts.socketHandle ? std::to_string(*facts.socketHandle) : "none");
}

CallerFacts readAs(CallerFileLayout layout, std::string_view fileBytes) {
  return callerFacts(layout, fileBytes, StartForm::DoorConfiguration);
}

std::set<int> privateLinesIn(const CallerFileReader& row, const HostFile& file) {
  std::set<int> named;
  if (!row.text) return named;
  const std::string text = file.text();
  // The views point into `text`, so it has to stay alive and unchanged until the last line is
  // looked up.
  const std::vector<std::string_view> lines = textLines(text, text.size());
  const FactLines& at = row.isVariant && row.isVariant(lines) ? row.variantText : *row.text;
  const int moved =
      at.movingCountLine == 0 ? 0 : std::stoi(std::string(lineAt(lines, at.movingCountLine)));
  if (at.passwordLine != 0) named.insert(static_cast<int>(at.passwordLine));
  for (const std::size_t line : at.privateLines) named.insert(static_cast<int>(line));
  for (const std::size_t line : at.movedPrivateLines) named.insert(static_cast<int>(line) + moved);
  return named;
}

void expectReadAsTheHostMeansIt(const HostSample& sample, CallerFileLayout layout) {
  const CallerFileReader& row = callerFileReader(layout);
  const auto fits = row.fits;
  const auto readFile = [layout](std::string_view bytes) { return readAs(layout, bytes); };
  std::set<int> unread(sample.unreadLines.begin(), sample.unreadLines.end());
  // A set, so a line named by both the sample and the row is tried once.
  unread.merge(privateLinesIn(row, sample.file));
  const std::string text = sample.file.text();
  EXPECT_TRUE(fits(text));

  // The facts not set here have to come out at their defaults.
  CallerFacts expected;
  expected.localDisplay = true;
  expected.firstName = sample.firstName;
  expected.ansiGraphics = sample.ansi;
  expected.connectRate = sample.rate;
  expected.localLogin = sample.localLogin;
  const CallerFacts read = readFile(text);
  EXPECT_EQ(factsText(read), factsText(expected));

  for (const int line : unread) {
    // A row may name private lines past the end of a shorter sample, where at() would throw.
    if (line > static_cast<int>(sample.file.lines.size())) continue;
    const std::string& secret = sample.file.lines.at(line - 1);
    // GameSrv writes DOORFILE.SR's alias again where the real name goes.
    if (secret != sample.file.lines.front()) {
      EXPECT_FALSE(holdsPieceOf(read.firstName + read.connectRate, secret)) << "line " << line;
    }
    // An empty last line without its end is no line: GameSrv's file would
    // be a line short.
    const bool unended =
        sample.file.lineEnds.count(line) != 0 && sample.file.lineEnds.at(line).empty();
    // Texts that would tell something on a line that is read.
    for (const char* other : {"", "0", "1", "5", "COM0", "COLOR", "LOCAL", "TRUE", "8N1", "Qz"}) {
      if (unended && *other == '\0') continue;
      // A fresh copy for each text keeps a single line changed at a time, so a failure points at
      // that line.
      HostFile changed = sample.file;
      changed.lines.at(line - 1) = other;
      EXPECT_EQ(fits(changed.text()), true) << "line " << line << " " << other;
      // Measured against the first reading, not the expected facts, so a misread sample does not
      // fail again for each text.
      EXPECT_EQ(factsText(readFile(changed.text())), factsText(read))
          << "line " << line << " " << other;
    }
  }
}

}  // namespace voskelt::test
