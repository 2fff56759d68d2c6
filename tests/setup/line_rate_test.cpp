#include <gtest/gtest.h>

#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

struct RateCase {
  const char* connectRate;  // field 6
  const char* openingRate;  // line 45
  bool dte;
  const char* field22;
  const char* lineRate;
};

void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.connectRate << '/' << c.openingRate << (c.dte ? " DTE " : " ") << c.field22;
}

class LineRateTest : public DoorTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(LineRateTest, SettlesTheRateOfTheSettingsText) {
  const RateCase& c = GetParam();
  auto fields = remoteAnsiCaller();
  fields[6] = c.connectRate;
  fields[22] = c.field22;
  writeFile("PCBOARD.SYS", callerRecordBytes(fields));
  writeFile("PCBOARD.DAT", hostConfigText("COM1", c.openingRate));
  // Both variants have a PCB entry, so the cases differ by the /DTE text alone and not by whether
  // the entry exists.
  sim.environment.entries = {"PATH=/bin", c.dte ? "PCB=/LOCKED/DTE" : "PCB=/LOCKED"};
  // Asserted first, because a run that ended early may have left no open event for front() to
  // return.
  ASSERT_EQ(runDoor(), exit_status::kNormal);
  EXPECT_EQ(sim.serial.events.front().text, "COM1:" + std::string(c.lineRate) + ",N,8,1,CS,DS");
  EXPECT_EQ(state().dteLocked, c.dte ? 1 : 0);
}

// Without the switch, an opening rate of exactly "19200" wins, "9600" wins unless the caller
// connected slower, and otherwise field 6 counts, with 1440 standing for 14400. So 2400 with 9600
// gives 2400, yet 2400 with 19200 gives 19200, and the trailing blank in "9600 " defeats the
// match. With the switch, these cases take the opening rate when field 22 is "-1" and the connect
// rate when it is not.
INSTANTIATE_TEST_SUITE_P(Cases, LineRateTest,
                         ::testing::Values(RateCase{"1440", "9600", false, "  ", "9600"},
                                           RateCase{"1440", "19200", false, "  ", "19200"},
                                           RateCase{"1440", "38400", false, "  ", "14400"},
                                           RateCase{"9600", "9600", false, "  ", "9600"},
                                           RateCase{"2400", "9600", false, "  ", "2400"},
                                           RateCase{"2400", "19200", false, "  ", "19200"},
                                           RateCase{"1920", "38400", false, "  ", "19200"},
                                           RateCase{"1920", "9600", false, "  ", "9600"},
                                           RateCase{"3840", "9600", false, "  ", "9600"},
                                           RateCase{"1440", "19200 ", false, "  ", "14400"},
                                           RateCase{"1440", "9600 ", false, "  ", "14400"},
                                           RateCase{"24  ", "9600", false, "  ", "24  "},
                                           RateCase{"1440", "38400", true, "-1", "38400"},
                                           RateCase{"2400", "38400", true, "-1", "38400"},
                                           RateCase{"1440", "19200", true, " 0", "14400"},
                                           RateCase{"2400", "9600", true, "  ", "2400"}));

struct DteCase {
  std::vector<std::string> entries;
  int dteLocked;
};

void PrintTo(const DteCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.entries); }

class DteSwitchTest : public DoorTest, public ::testing::WithParamInterface<DteCase> {};

TEST_P(DteSwitchTest, LastPcbEntryDecides) {
  sim.environment.entries = GetParam().entries;
  // The exit status is left unchecked: only the flag set from the environment matters here.
  runDoor();
  EXPECT_EQ(state().dteLocked, GetParam().dteLocked);
}

// The name must be exactly PCB, while /DTE in capitals may stand anywhere in the value, as in
// A/DTEB. A later PCB entry replaces the result of an earlier one, so /DTE followed by /NONE gives
// 0.
INSTANTIATE_TEST_SUITE_P(Cases, DteSwitchTest,
                         ::testing::Values(DteCase{{}, 0}, DteCase{{"PCB=/DTE"}, 1},
                                           DteCase{{"PCB="}, 0}, DteCase{{"PCB=/dte"}, 0},
                                           DteCase{{"PCBX=/DTE"}, 0}, DteCase{{"XPCB=/DTE"}, 0},
                                           DteCase{{"PCB=/DTE", "PCB=/NONE"}, 0},
                                           DteCase{{"PCB=", "PATH=/DTE", "PCB=A/DTEB"}, 1},
                                           // The scan stops at the first empty entry.
                                           DteCase{{"HOME=/", "", "PCB=/DTE"}, 0}));

}  // namespace
}  // namespace voskelt::test
