#include "support/host_sample_checks.h"

#include <gtest/gtest.h>

#include <set>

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

void expectReadAsTheHostMeansIt(const HostSample& sample, CallerFileLayout layout) {
  const CallerFileReader& row = callerFileReader(layout);
  const auto fits = row.fits;
  const auto readFile = [layout](std::string_view bytes) { return readAs(layout, bytes); };
  std::set<int> unread(sample.unreadLines.begin(), sample.unreadLines.end());
  if (row.text) {
    if (row.text->passwordLine != 0) unread.insert(static_cast<int>(row.text->passwordLine));
    for (const std::size_t line : row.text->privateLines) unread.insert(static_cast<int>(line));
  }
  const std::string text = sample.file.text();
  EXPECT_TRUE(fits(text));

  CallerFacts expected;
  expected.localDisplay = true;
  expected.firstName = sample.firstName;
  expected.ansiGraphics = sample.ansi;
  expected.connectRate = sample.rate;
  expected.localLogin = sample.localLogin;
  const CallerFacts read = readFile(text);
  EXPECT_EQ(factsText(read), factsText(expected));

  for (const int line : unread) {
    if (line > static_cast<int>(sample.file.lines.size())) continue;
    const std::string& secret = sample.file.lines.at(line - 1);
    EXPECT_FALSE(holdsPieceOf(read.firstName + read.connectRate, secret)) << "line " << line;
    // Texts that would tell something on a line that is read.
    for (const char* other : {"", "0", "1", "5", "COM0", "COLOR", "LOCAL", "TRUE", "8N1", "Qz"}) {
      HostFile changed = sample.file;
      changed.lines.at(line - 1) = other;
      EXPECT_EQ(fits(changed.text()), true) << "line " << line << " " << other;
      EXPECT_EQ(factsText(readFile(changed.text())), factsText(read))
          << "line " << line << " " << other;
    }
  }
}

}  // namespace voskelt::test
