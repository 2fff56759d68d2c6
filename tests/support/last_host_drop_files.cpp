// DOORFILE.SR, UTIDOOR.TXT, XTRN.DAT, CURRUSER.BBS and JUMPER.DAT as
// Synchronet (3.19 for UTIDOOR.TXT), icy_board and GameSrv write them, each
// line as the host's writer fills it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/host_drop_files.h"

namespace voskelt::test {

namespace {

constexpr const char* kLf = "\n";
constexpr const char* kCrLf = "\r\n";

HostFile linesOf(std::vector<std::string> lines, const char* lineEnd) {
  HostFile file;
  file.lines = std::move(lines);
  file.lineEnd = lineEnd;
  return file;
}

HostFile with(HostFile file, const std::vector<std::pair<int, std::string>>& lines) {
  for (const auto& [number, text] : lines) file.lines.at(number - 1) = text;
  return file;
}

HostFile endedBy(HostFile file, const char* lineEnd) {
  file.lineEnd = lineEnd;
  return file;
}

// DOORFILE.SR --------------------------------------------------------------

// Synchronet: the alias on 1, the ANSI flag with a blank after it, the real
// name on 8.
HostFile synchronetDoorfile() {
  return linesOf({"Dark Star", "1 ", "1", "24", "38400", "1", "60", "John Smith"}, kLf);
}

// GameSrv: the alias on 1 and 8, 57600 and port 1 always, CR LF between
// the lines and none after the last.
HostFile gameSrvDoorfile() {
  HostFile file = linesOf({"zeus", "1", "1", "24", "57600", "1", "60", "zeus"}, kCrLf);
  file.lineEnds[8] = "";
  return file;
}

// icy_board: the city on line 4, so each later line is one line on (the
// rate on 6, the port on 7, the real name on 9).
HostFile icyBoardDoorfile() {
  return linesOf({"Dark Star", "1", "1", "Anytown", "24", "57600", "1", "60", "John Doe"}, kCrLf);
}

// UTIDOOR.TXT --------------------------------------------------------------

// Synchronet 3.19: the name upper-cased, the connect rate, the port (0 a
// local caller), the DTE rate, the seconds left; no graphics line.
HostFile synchronetUtidoor() { return linesOf({"JOHN SMITH", "30000", "1", "38400", "3600"}, kLf); }

// XTRN.DAT -----------------------------------------------------------------

// Synchronet: the alias on line 1, 51 lines and one for each program (line 32 their number, a
// program the caller may not run an empty line); the birth date, gender,
// phone, address, city, zip and real name on 15, 16, 18, 38+N to 40+N and
// 44+N; the connect rate on 45+N; port 0 and socket -1 for a door on
// standard I/O.
HostFile synchronetXtrn(const std::vector<std::string>& programs, const std::string& ansi,
                        const std::string& port, const std::string& connectRate) {
  std::vector<std::string> lines = {"Dark Star",
                                    "Synchronet Test BBS",
                                    "Sysop Name",
                                    "The Guru",
                                    "/sbbs/ctrl/",
                                    "/sbbs/data/",
                                    "4",
                                    "1",
                                    "3600",
                                    ansi,
                                    "24",
                                    "0",
                                    "50",
                                    "50",
                                    "01/02/70",
                                    "M",
                                    "1",
                                    "555-0101",
                                    port,
                                    "0",
                                    "3F8",
                                    "38400",
                                    "Yes",
                                    "Yes",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "0",
                                    std::to_string(programs.size())};
  lines.insert(lines.end(), programs.begin(), programs.end());
  for (const char* line : {"", "", "0", "0", "6789ABCD", "1 Main Street", "Anytown, ST", "12345",
                           "", "", "0", "John Q Smith"}) {
    lines.emplace_back(line);
  }
  lines.push_back(connectRate);
  for (const char* line : {"/sbbs/exec/", "/sbbs/text/", "/sbbs/node1/temp/", "VOSKELT", "0"}) {
    lines.emplace_back(line);
  }
  lines.emplace_back(port == "0" ? "-1" : "7");
  return linesOf(std::move(lines), kLf);
}

std::vector<int> xtrnPrivateLines(int programs) {
  return {15, 16, 18, 38 + programs, 39 + programs, 40 + programs, 44 + programs};
}

// CURRUSER.BBS -------------------------------------------------------------

// icy_board: the real name, the phone and city on 4 and 5, port 1 and
// 57600 always, the graphics on 14 (IBM its ANSI without colour).
HostFile icyBoardCurruser() {
  return linesOf({"John Doe", "10", "0", "555-0101", "Anytown", "1", "57600", "N", "8", "1", "",
                  "DOORM.MNU", "60", "ANSI"},
                 kCrLf);
}

// JUMPER.DAT ---------------------------------------------------------------

// icy_board: the board and sysop, the name whole on 3 and split on 5 and 6,
// the city on 7, port 1 and 57600, ANSI menus on 16.
HostFile icyBoardJumper() {
  return linesOf({"ICY BOARD", "SYSOP NAME", "John Doe", "0", "John", "Doe", "Anytown", "60", "1",
                  "57600", "0", "FALSE", "FALSE", "TRUE", "TRUE", "TRUE", "FALSE"},
                 kCrLf);
}

}  // namespace

std::vector<HostSample> doorfileSrSamples() {
  return {
      {"SynchronetAliasTrailingBlank",
       "DOORFILE.SR",
       synchronetDoorfile(),
       {8},
       "Dark",
       true,
       "38400",
       false},
      {"SynchronetDosDoorLowerCaseNoAnsi",
       "doorfile.sr",
       endedBy(with(synchronetDoorfile(), {{2, "0 "}, {3, "0"}}), kCrLf),
       {8},
       "Dark",
       false,
       "38400",
       false},
      {"SynchronetUnknownTerminal",
       "DOORFILE.SR",
       with(synchronetDoorfile(), {{2, "-1 "}}),
       {8},
       "Dark",
       false,
       "38400",
       false},
      {"SynchronetTimedEventLocal",
       "DOORFILE.SR",
       with(synchronetDoorfile(), {{6, "0"}}),
       {8},
       "Dark",
       true,
       "38400",
       true},
      {"GameSrvLastLineUnended",
       "doorfile.sr",
       gameSrvDoorfile(),
       {8},
       "zeus",
       true,
       "57600",
       false},
      {"GameSrvAscii",
       "doorfile.sr",
       with(gameSrvDoorfile(), {{2, "0"}}),
       {8},
       "zeus",
       false,
       "57600",
       false},
      {"IcyBoardShiftedByTheCity",
       "DOORFILE.SR",
       icyBoardDoorfile(),
       {4, 9},
       "Dark",
       true,
       "57600",
       false},
      {"IcyBoardTty",
       "DOORFILE.SR",
       with(icyBoardDoorfile(), {{2, "0"}}),
       {4, 9},
       "Dark",
       false,
       "57600",
       false},
  };
}

// The file has no graphics line: a plain greeting, which any terminal shows.
std::vector<HostSample> utidoorTxtSamples() {
  return {
      {"Synchronet319UpperCase",
       "UTIDOOR.TXT",
       synchronetUtidoor(),
       {},
       "JOHN",
       false,
       "30000",
       false},
      {"Synchronet319DosDoorLowerCase",
       "utidoor.txt",
       endedBy(synchronetUtidoor(), kCrLf),
       {},
       "JOHN",
       false,
       "30000",
       false},
      // No connect rate: the DTE rate.
      {"Synchronet319TimedEventLocal",
       "UTIDOOR.TXT",
       with(synchronetUtidoor(), {{2, "0"}, {3, "0"}}),
       {},
       "JOHN",
       false,
       "38400",
       true},
  };
}

// Port 0 on line 19 is a door on standard I/O, not a caller at the console.
std::vector<HostSample> xtrnDatSamples() {
  return {
      {"SynchronetTwoPrograms", "XTRN.DAT", synchronetXtrn({"LORD", ""}, "Yes", "1", "30000"),
       xtrnPrivateLines(2), "Dark", true, "30000", false},
      {"SynchronetNoProgramsMono", "XTRN.DAT", synchronetXtrn({}, "Mono", "1", "30000"),
       xtrnPrivateLines(0), "Dark", true, "30000", false},
      {"SynchronetDosDoorLowerCaseFiveProgramsNoAnsi", "xtrn.dat",
       endedBy(synchronetXtrn({"LORD", "", "TW2002", "", "BRE"}, "No", "1", "30000"), kCrLf),
       xtrnPrivateLines(5), "Dark", false, "30000", false},
      {"SynchronetStandardIoDoor", "XTRN.DAT", synchronetXtrn({"LORD"}, "Yes", "0", "30000"),
       xtrnPrivateLines(1), "Dark", true, "30000", false},
      // No connect rate: the DTE rate on line 22.
      {"SynchronetNoConnectRate", "XTRN.DAT", synchronetXtrn({"LORD"}, "Yes", "1", "0"),
       xtrnPrivateLines(1), "Dark", true, "38400", false},
  };
}

// No line marks a local caller.
std::vector<HostSample> curruserBbsSamples() {
  return {
      {"IcyBoardColourAnsi",
       "CURRUSER.BBS",
       icyBoardCurruser(),
       {4, 5},
       "John",
       true,
       "57600",
       false},
      {"IcyBoardAnsiWithoutColour",
       "CURRUSER.BBS",
       with(icyBoardCurruser(), {{14, "IBM"}}),
       {4, 5},
       "John",
       true,
       "57600",
       false},
      {"IcyBoardTty",
       "CURRUSER.BBS",
       with(icyBoardCurruser(), {{14, "NONE"}}),
       {4, 5},
       "John",
       false,
       "57600",
       false},
  };
}

// No line marks a local caller.
std::vector<HostSample> jumperDatSamples() {
  return {
      {"IcyBoardAnsi", "JUMPER.DAT", icyBoardJumper(), {7}, "John", true, "57600", false},
      {"IcyBoardTty",
       "JUMPER.DAT",
       with(icyBoardJumper(), {{16, "FALSE"}}),
       {7},
       "John",
       false,
       "57600",
       false},
      {"IcyBoardOneWordName",
       "JUMPER.DAT",
       with(icyBoardJumper(), {{3, "Zeus"}, {5, "Zeus"}, {6, ""}}),
       {7},
       "Zeus",
       true,
       "57600",
       false},
  };
}

}  // namespace voskelt::test
