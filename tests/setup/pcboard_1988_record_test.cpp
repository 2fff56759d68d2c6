// The 1988 host's record: its fields as read, never the password, and the
// facts it gives under a door configuration and with a drop file.

#include "setup/pcboard_1988_record.h"

#include <gtest/gtest.h>

#include <string>

#include "setup/caller_file.h"
#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

TEST(Pcboard1988Record, EveryFieldButThePasswordIsKeptAsRead) {
  std::string bytes(128, ' ');
  // Letters repeat only every 26 bytes, so a field cut one byte off shows. Field 8 starts at
  // offset 41, and 41 % 26 = 15 gives 'P'.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 26);
  const Pcboard1988Record record = Pcboard1988Record::fromBytes(bytes);
  std::string joined;
  for (const std::string& field : record.fields) joined += field;
  std::string withoutPassword = bytes;
  // Cuts offsets 58 to 69. The joined fields must equal what is left, which proves that they
  // follow each other in order with no other gap or overlap.
  withoutPassword.erase(58, 12);
  EXPECT_EQ(joined, withoutPassword);
  EXPECT_EQ(record.field(caller_field::kPassword), "");
  EXPECT_EQ(record.field(8), bytes.substr(41, 15));
  EXPECT_EQ(record.field(23), bytes.substr(127, 1));
}

// Missing bytes still give fields of full width, four blanks for the rate and one for field 23, so
// later code can rely on the widths.
TEST(Pcboard1988Record, ShortFileReadsAsBlanksAndBytesPastTheRecordAreNotRead) {
  const Pcboard1988Record shortRecord = Pcboard1988Record::fromBytes("-1");
  EXPECT_EQ(shortRecord.field(1), "-1");
  EXPECT_EQ(shortRecord.field(caller_field::kConnectRate), "    ");
  EXPECT_EQ(shortRecord.field(23), " ");

  const std::string record = callerRecordBytes(remoteAnsiCaller());
  const Pcboard1988Record longer = Pcboard1988Record::fromBytes(record + "XYZ");
  EXPECT_EQ(longer.fields, Pcboard1988Record::fromBytes(record).fields);
}

struct FactsCase {
  const char* name;
  // Field numbers and their texts. Fields left out read as unset: LocalMark gives only field 6 and
  // expects no name and both flags off.
  std::map<int, std::string> fields;
  StartForm form;
  CallerFacts facts;
};

void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.name; }

// Builds the expected facts in one line. Several parameters are bools, so a swapped pair would
// compile; the order is display, ANSI, name, local, rate, host rules, rate under DTE.
CallerFacts facts(bool localDisplay, bool ansi, std::string name, bool local, std::string rate,
                  bool hostRules, bool underDte) {
  CallerFacts f;
  f.localDisplay = localDisplay;
  f.ansiGraphics = ansi;
  f.firstName = std::move(name);
  f.localLogin = local;
  f.connectRate = std::move(rate);
  f.hostRules = hostRules;
  f.hostRateUnderDte = underDte;
  return f;
}

class Pcboard1988FactsTest : public ::testing::TestWithParam<FactsCase> {};

// Turns the fields into record bytes and reads them back under the case's start form, since the
// same record means different things with a door configuration and with a drop file.
TEST_P(Pcboard1988FactsTest, GivesTheFieldsMeaning) {
  const FactsCase& c = GetParam();
  const CallerFacts read =
      callerFacts(CallerFileLayout::Pcboard1988, callerRecordBytes(c.fields), c.form);
  EXPECT_EQ(read.localDisplay, c.facts.localDisplay);
  EXPECT_EQ(read.ansiGraphics, c.facts.ansiGraphics);
  EXPECT_EQ(read.firstName, c.facts.firstName);
  EXPECT_EQ(read.localLogin, c.facts.localLogin);
  EXPECT_EQ(read.connectRate, c.facts.connectRate);
  EXPECT_EQ(read.hostRules, c.facts.hostRules);
  EXPECT_EQ(read.hostRateUnderDte, c.facts.hostRateUnderDte);
  // Not a column of the table, because no case expects a handle: this record gives none even when
  // started with a drop file.
  EXPECT_EQ(read.socketHandle, std::nullopt);
}

// Remote and RemoteWithDropFile share one record and differ only in hostRules. The rate stays as
// the record has it, "1440", not widened to 14400. The local mark counts as "loca" but not as
// "LoCa", which is kept as an ordinary rate text.
INSTANTIATE_TEST_SUITE_P(
    Records, Pcboard1988FactsTest,
    ::testing::Values(FactsCase{"Remote", remoteAnsiCaller(), StartForm::DoorConfiguration,
                                facts(true, true, "JOHN", false, "1440", true, false)},
                      FactsCase{"RemoteWithDropFile", remoteAnsiCaller(), StartForm::DropFile,
                                facts(true, true, "JOHN", false, "1440", false, false)},
                      FactsCase{"FlagsOff",
                                {{1, " 0"}, {6, "9600"}, {8, "MARY ANN"}, {9, " 0"}, {22, "-1"}},
                                StartForm::DoorConfiguration,
                                facts(false, false, "MARY ANN", false, "9600", true, true)},
                      FactsCase{"LocalMark",
                                {{6, "loca"}},
                                StartForm::DoorConfiguration,
                                facts(false, false, "", true, "loca", true, false)},
                      // With a drop file the caller is on the line handed over
                      // whatever the mark (hosts write one for remote callers
                      // too), at 38400, as no rate; the mark made a local
                      // login here before.
                      FactsCase{"LocalMarkWithDropFile",
                                {{6, "Loca"}},
                                StartForm::DropFile,
                                facts(false, false, "", false, "38400", false, false)},
                      FactsCase{"NoLocalMarkInOtherCases",
                                {{6, "LoCa"}},
                                StartForm::DoorConfiguration,
                                facts(false, false, "", false, "LoCa", true, false)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace voskelt::test
