#include "support/host_sample_checks.h"

#include <gtest/gtest.h>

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

void expectReadAsTheHostMeansIt(const HostSample& sample, LayoutTest fits, LayoutReader readFile) {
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

  for (const int line : sample.unreadLines) {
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
