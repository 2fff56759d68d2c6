#include "support/host_drop_files.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "support/drop_files.h"

namespace voskelt::test {

namespace {

constexpr const char* kLf = "\n";
constexpr const char* kCrLf = "\r\n";

// A file of the lines shown, one a line of `shown`, where "<password>"
// stands for kHostFilePassword.
HostFile hostFile(std::string_view shown, const char* lineEnd = kCrLf) {
  constexpr std::string_view kPasswordMark = "<password>";
  HostFile file;
  file.lineEnd = lineEnd;
  while (!shown.empty()) {
    const std::size_t end = std::min(shown.find('\n'), shown.size());
    const std::string_view line = shown.substr(0, end);
    file.lines.emplace_back(line == kPasswordMark ? kHostFilePassword : line);
    shown.remove_prefix(std::min(end + 1, shown.size()));
  }
  return file;
}

// The file with some of its lines given other texts.
HostFile changed(HostFile file, const std::map<int, std::string>& lines) {
  for (const auto& [number, text] : lines) file.lines.at(number - 1) = text;
  return file;
}

HostFile withLineEnd(HostFile file, std::string lineEnd) {
  file.lineEnd = std::move(lineEnd);
  return file;
}

// DORINFOx.DEF ---------------------------------------------------------------

// Synchronet upper-cases every name and stops at line 12; a native door's
// files end in LF.
HostFile synchronetDorinfo() {
  return hostFile(R"(VOSKELT TEST BBS
DIGITAL
MAN
COM1
38400 BAUD,N,8,1
0
JOHN
DOE
ANYTOWN, ST
1
50
60)",
                  kLf);
}

// WWIV: the sysop's whole name on line 2; a local caller's port is COM0 and
// rate 0.
HostFile wwivDorinfo() {
  return hostFile(R"(WWIV TEST BBS
Sysop Name

COM1
38400 BAUD,N,8,1
0
John
Doe
Anytown, ST
1
50
60)");
}

// Mystic: the handle, 13 lines, 38400 even for a local caller.
HostFile mysticDorinfo() {
  return hostFile(R"(Mystic Test BBS
Sysop
Name
COM1
38400 BAUD,N,8,1
0
Zeus

Anytown
1
20
60
-1)",
                  kLf);
}

// icy_board: an empty line after the rate, the names twice, 16 lines; the
// graphics 0 for TTY, 1 for ANSI, 2 for Avatar.
HostFile icyBoardDorinfo() {
  return hostFile(R"(ICY BOARD
SYSOP
NAME
COM1
57600 BAUD-R,N,8,1

0
John
Doe
John
Doe
Anytown
1
10
60
-1)");
}

// ENiGMA: the first word of each name on both of its lines, the rate alone,
// the graphics always 2.
HostFile enigmaDorinfo() {
  return hostFile(R"(ENiGMA BBS
sysop
sysop
COM1
57600
0
john
john
Anytown
2
30
546
-1)");
}

// Envy: a blank for the sysop's last name, the graphics always 1.
HostFile envyDorinfo() {
  return changed(hostFile(R"(Envy BBS
Sysop Name
(a blank)
COM1
115200 BAUD,N,8,1
0
John
Doe
Anytown
1
10
60
-1)"),
                 {{3, " "}});
}

// CHAIN.TXT ------------------------------------------------------------------

// Synchronet, user #1: 30 lines, names in upper case, a gender of one letter.
HostFile synchronetChain() {
  return hostFile(R"(1
SYSOP
JOHN DOE

40
M
0
01/02/27
80
24
99
1
1
1
1
3600
/sbbs/text/
/sbbs/data/
/sbbs/node1/node.log
38400
1
VOSKELT TEST BBS
DIGITAL MAN
61200
300
0
0
0
0
8N1)",
                  kLf);
}

// WWIV: 37 lines, gold and seconds padded, LF but line 20 CR LF; a local
// caller's rate is KB.
HostFile wwivChain() {
  HostFile file = hostFile(R"(1
SYSOP
John Doe

40
F
      0.00
01/02/27
80
25
255
0
1
1
1
    3600.00
/wwiv/gfiles/
/wwiv/data/
270102.log
57600
1
WWIV TEST BBS
Sysop Name
61200
300
0
0
0
0
8N1
57600
1
N
N
N
0
0)",
                           kLf);
  file.lineEnds[20] = kCrLf;
  return file;
}

// Mystic: the handle, then the real name; 30 lines.
HostFile mysticChain() {
  return hostFile(R"(1
Zeus
John Doe

40
M
0
01/02/27
80
24
255
0
1
1
1
3600
/mystic/text/
/mystic/data/
/mystic/logs/
38400
1
Mystic Test BBS
Sysop
61200
300
0
0
0
0
8N1)",
                  kLf);
}

// icy_board: users counted from 0, 32 lines, the log's name with a blank
// after it.
HostFile icyBoardChain() {
  return changed(hostFile(R"(0
SYSOP
John Doe

40
U
0
01/02/27
80
25
100
0
1
1
1
3600
C:\WWIV\GFILES\
C:\WWIV\DATA\
890519.LOG
57600
1
ICY BOARD
SYSOP
61200
300
0
0
0
0
8N1
57600
0)"),
                 {{19, "890519.LOG "}});
}

// Envy: a call sign of NONE, ANSI and remote always, 9600.
HostFile envyChain() {
  return hostFile(R"(1
jdoe
John Doe
NONE
40
M
0
01/02/27
80
24
10
0
0
1
1
3600
gfiles
data
envy.log
9600
1
Envy BBS
Sysop Name
61200
300
0
0
0
0
8N1)");
}

// CALLINFO.BBS ---------------------------------------------------------------

// Synchronet: 36 lines, the caller's real password on line 7.
HostFile synchronetCallinfo() {
  return hostFile(R"(John Doe
6
Anytown, ST
50
60
COLOR
<password>
1
0
09:05
09:05 01/02/27
A
0
10
0
1024
555-0101
01/02/27 09:05
EXPERT
All
01/01/27
12
24
0
0
0
8
REMOTE
COM1
06/26/58
38400
TRUE
Normal Connection
01/02/27 09:05
1
0)",
                  kLf);
}

// WWIV: 31 lines, X for the password, a blank for the city, the port as its
// number; lines 17-29 end in LF, the others CR LF.
HostFile wwivCallinfo() {
  HostFile file = changed(hostFile(R"(John Doe
3
(a blank)
50
60
COLOR
X
1
545
09:05
0
ABCD
0
0
0
0
555-0101
01/02/27
NOVICE
Zmodem
01/01/27
12
24
0
0
0
8N1
REMOTE
1
06/26/58
57600)"),
                          {{3, " "}});
  for (int line = 17; line <= 29; ++line) file.lineEnds[line] = kLf;
  return file;
}

// icy_board: 36 lines, the rate code always 5, the password or SECRET.
HostFile icyBoardCallinfo() {
  return changed(hostFile(R"(John Doe
5
Anytown
100
60
COLOR
<password>
1
0
09:05
09:05 01/02/27
0
0
999
0
1022976
555-0101
01/02/27 09:05
NOVICE
All
01/01/27
12
25
42
0
0
8
REMOTE
COM1
06/26/58
57600
TRUE
Normal Connection
01/02/27 09:05
1
0)"),
                 {{33, "Normal Connection "}});
}

// SFDOORS.DAT ----------------------------------------------------------------

// Synchronet: 32 lines, the real password on line 3.
HostFile synchronetSfdoors() {
  return hostFile(R"(1
John Doe
<password>
John
38400
1
60
32700
/sbbs/node1/
TRUE
50
0
0
60
32700
0
FALSE
FALSE
FALSE
38400
FALSE
1
1
1
20
0
1000000
0
0
0
555-0101
Anytown, ST)",
                  kLf);
}

// icy_board: 39 lines, users counted from 0, "FALS" and U+0228 on 17-18,
// TRUE on 19 for a local caller.
HostFile icyBoardSfdoors() {
  return hostFile(R"(0
John Doe
<password>
John
57600
1
60
32700
C:\SFBBS\
TRUE
100
0
0
60
32700
0
FALSȨ
FALSȨ
FALSE
57600
FALSE
0
1
1
32768
0
1000000
0
0
0
555-0101
Anytown
3600
FALSE
FALSE
32767
1
1000
00-00-80)");
}

// TRIBBS.SYS ------------------------------------------------------------------

// Synchronet: 19 lines, the alias as stored on line 2, the real password on
// line 3, the connect rate 30000 of a telnet caller on 13, the chat handle
// on 19.
HostFile synchronetTribbs() {
  return hostFile(R"(12
John Doe
<password>
50
N
Y
60
555-0101
Anytown, ST
06/26/58
1
1
30000
38400
Y
Y
VOSKELT TEST BBS
Digital Man
JD)",
                  kLf);
}

// icy_board: users counted from 0, no birth date, so the node, port and
// rates come a line earlier (its 57600 on 12 and 13 alike); 18 lines.
HostFile icyBoardTribbs() {
  return hostFile(R"(0
John Doe
<password>
100
N
Y
60
555-0101
Anytown
0
1
57600
57600
Y
Y
ICY BOARD
SYSOP
jdoe)");
}

}  // namespace

std::string HostFile::text() const {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto own = lineEnds.find(static_cast<int>(i + 1));
    text += lines[i] + (own != lineEnds.end() ? own->second : lineEnd);
  }
  return text;
}

void PrintTo(const HostSample& sample, std::ostream* os) { *os << sample.name; }

std::vector<HostSample> dorinfoDefSamples() {
  return {
      {"SynchronetRemote", "DORINFO1.DEF", synchronetDorinfo(), {}, "JOHN", true, "38400", false},
      {"SynchronetDosDoorLocalNode10",
       "DORINFOA.DEF",
       withLineEnd(changed(synchronetDorinfo(), {{4, "COM0"}, {10, "0"}}), kCrLf),
       {},
       "JOHN",
       false,
       "38400",
       true},
      {"SynchronetLowerCaseNode16",
       "dorinfo10.def",
       synchronetDorinfo(),
       {},
       "JOHN",
       true,
       "38400",
       false},
      {"WwivRemote", "dorinfo1.def", wwivDorinfo(), {}, "John", true, "38400", false},
      {"WwivLocalAlias",
       "dorinfo1.def",
       changed(wwivDorinfo(),
               {{4, "COM0"}, {5, "0 BAUD,N,8,1"}, {7, "DARK STAR"}, {8, ""}, {10, "0"}}),
       {},
       "DARK",
       false,
       "38400",
       true},
      {"MysticRemote", "DORINFO1.DEF", mysticDorinfo(), {}, "Zeus", true, "38400", false},
      {"MysticLocalDosDoor",
       "DORINFO1.DEF",
       withLineEnd(changed(mysticDorinfo(), {{4, "COM0"}, {10, "0"}}), kCrLf),
       {},
       "Zeus",
       false,
       "38400",
       true},
      {"IcyBoardAnsiNode10", "DORINFO10.DEF", icyBoardDorinfo(), {}, "John", true, "57600", false},
      {"IcyBoardAvatar",
       "DORINFO1.DEF",
       changed(icyBoardDorinfo(), {{13, "2"}}),
       {},
       "John",
       true,
       "57600",
       false},
      {"IcyBoardTty",
       "DORINFO1.DEF",
       changed(icyBoardDorinfo(), {{13, "0"}}),
       {},
       "John",
       false,
       "57600",
       false},
      {"EnigmaGraphicsTwo", "DORINFO1.DEF", enigmaDorinfo(), {}, "john", true, "57600", false},
      {"EnigmaNode11", "DORINFOa.DEF", enigmaDorinfo(), {}, "john", true, "57600", false},
      {"EnvyRemote", "dorinfo1.def", envyDorinfo(), {}, "John", true, "115200", false},
      {"EnvyOneWordName",
       "dorinfo1.def",
       changed(envyDorinfo(), {{7, "Unknown"}, {8, "Unknown"}}),
       {},
       "Unknown",
       true,
       "115200",
       false},
  };
}

std::vector<HostSample> chainTxtSamples() {
  const std::vector<int> ageAndGender = {5, 6};
  return {
      {"SynchronetUser1", "CHAIN.TXT", synchronetChain(), ageAndGender, "JOHN", true, "38400",
       false},
      {"SynchronetDosDoorLocalMono", "chain.txt",
       withLineEnd(changed(synchronetChain(), {{14, "0"}, {15, "0"}}), kCrLf), ageAndGender, "JOHN",
       false, "38400", true},
      {"SynchronetNoRealName", "CHAIN.TXT", changed(synchronetChain(), {{3, ""}}), ageAndGender,
       "SYSOP", true, "38400", false},
      {"WwivRemote", "chain.txt", wwivChain(), ageAndGender, "John", true, "57600", false},
      {"WwivLocal", "chain.txt", changed(wwivChain(), {{14, "0"}, {15, "0"}, {20, "KB"}}),
       ageAndGender, "John", false, "38400", true},
      {"MysticRemote", "CHAIN.TXT", mysticChain(), ageAndGender, "John", true, "38400", false},
      {"MysticLocalDosDoor", "CHAIN.TXT",
       withLineEnd(changed(mysticChain(), {{15, "0"}, {20, "KB"}}), kCrLf), ageAndGender, "John",
       true, "38400", true},
      {"IcyBoardFirstUser", "CHAIN.TXT", icyBoardChain(), ageAndGender, "John", true, "57600",
       false},
      {"IcyBoardLocalTty", "CHAIN.TXT", changed(icyBoardChain(), {{14, "0"}, {15, "0"}}),
       ageAndGender, "John", false, "57600", true},
      {"EnvyRemote", "chain.txt", envyChain(), ageAndGender, "John", true, "9600", false},
  };
}

std::vector<HostSample> callinfoBbsSamples() {
  const std::vector<int> passwordPhoneBirthDate = {7, 17, 30};
  return {
      {"SynchronetRemote", "CALLINFO.BBS", synchronetCallinfo(), passwordPhoneBirthDate, "John",
       true, "38400", false},
      {"SynchronetTimedEventLocalMono", "callinfo.bbs",
       withLineEnd(changed(synchronetCallinfo(), {{2, "5"}, {6, "MONO"}, {28, "LOCAL"}}), kCrLf),
       passwordPhoneBirthDate, "John", false, "38400", true},
      {"WwivRemote", "callinfo.bbs", wwivCallinfo(), passwordPhoneBirthDate, "John", true, "57600",
       false},
      {"WwivLocal", "callinfo.bbs",
       changed(wwivCallinfo(), {{28, "LOCAL"}, {29, "0"}, {31, "38400"}}), passwordPhoneBirthDate,
       "John", true, "38400", true},
      {"IcyBoardRemote", "CALLINFO.BBS", icyBoardCallinfo(), passwordPhoneBirthDate, "John", true,
       "57600", false},
      {"IcyBoardLocalTtySecret", "CALLINFO.BBS",
       changed(icyBoardCallinfo(), {{6, "MONO"}, {7, "SECRET"}, {28, "LOCAL"}}),
       passwordPhoneBirthDate, "John", false, "57600", true},
  };
}

std::vector<HostSample> sfdoorsDatSamples() {
  const std::vector<int> passwordPhoneCity = {3, 31, 32};
  return {
      {"SynchronetRemote", "SFDOORS.DAT", synchronetSfdoors(), passwordPhoneCity, "John", true,
       "38400", false},
      {"SynchronetDosDoorMono", "sfdoors.dat",
       withLineEnd(changed(synchronetSfdoors(), {{10, "FALSE"}}), kCrLf), passwordPhoneCity, "John",
       false, "38400", false},
      {"IcyBoardFirstUser", "SFDOORS.DAT", icyBoardSfdoors(), passwordPhoneCity, "John", true,
       "57600", false},
      // No line of the file tells a local caller, not even icy_board's 19.
      {"IcyBoardLocalTty", "SFDOORS.DAT",
       changed(icyBoardSfdoors(), {{3, "SECRET"}, {10, "FALSE"}, {19, "TRUE"}}), passwordPhoneCity,
       "John", false, "57600", false},
  };
}

std::vector<HostSample> tribbsSysSamples() {
  const std::vector<int> passwordPhoneCityBirthDate = {3, 8, 9, 10};
  // icy_board's has no birth date.
  const std::vector<int> passwordPhoneCity = {3, 8, 9};
  return {
      {"SynchronetRemote", "TRIBBS.SYS", synchronetTribbs(), passwordPhoneCityBirthDate, "John",
       true, "30000", false},
      // The sysop's own file: line 1 one digit, as a DOOR32.SYS's.
      {"SynchronetUser1", "TRIBBS.SYS", changed(synchronetTribbs(), {{1, "1"}, {2, "SYSOP"}}),
       passwordPhoneCityBirthDate, "SYSOP", true, "30000", false},
      {"SynchronetDosDoorMonoLowerCase", "tribbs.sys",
       withLineEnd(changed(synchronetTribbs(), {{6, "N"}}), kCrLf), passwordPhoneCityBirthDate,
       "John", false, "30000", false},
      // A timed event's run, the only one Synchronet marks local.
      {"SynchronetTimedEventLocal", "TRIBBS.SYS", changed(synchronetTribbs(), {{13, "0"}}),
       passwordPhoneCityBirthDate, "John", true, "38400", true},
      {"SynchronetTelnetSpeed", "TRIBBS.SYS", changed(synchronetTribbs(), {{13, "115200"}}),
       passwordPhoneCityBirthDate, "John", true, "115200", false},
      {"IcyBoardFirstUser", "TRIBBS.SYS", icyBoardTribbs(), passwordPhoneCity, "John", true,
       "57600", false},
      {"IcyBoardTtySecret", "TRIBBS.SYS", changed(icyBoardTribbs(), {{3, "SECRET"}, {6, "N"}}),
       passwordPhoneCity, "John", false, "57600", false},
      {"IcyBoardUser7LowerCase", "tribbs.sys",
       changed(icyBoardTribbs(), {{1, "7"}, {3, kHostFilePassword}}), passwordPhoneCity, "John",
       true, "57600", false},
  };
}

LayoutSamples hostSamplesOf(CallerFileLayout layout) {
  switch (layout) {
    case CallerFileLayout::DorinfoDef:
      return {"DorinfoDef", dorinfoDefSamples()};
    case CallerFileLayout::ChainTxt:
      return {"ChainTxt", chainTxtSamples()};
    case CallerFileLayout::CallinfoBbs:
      return {"CallinfoBbs", callinfoBbsSamples()};
    case CallerFileLayout::SfdoorsDat:
      return {"SfdoorsDat", sfdoorsDatSamples()};
    case CallerFileLayout::TribbsSys:
      return {"TribbsSys", tribbsSysSamples()};
    case CallerFileLayout::DoorfileSr:
      return {"DoorfileSr", doorfileSrSamples()};
    case CallerFileLayout::XtrnDat:
      return {"XtrnDat", xtrnDatSamples()};
    case CallerFileLayout::JumperDat:
      return {"JumperDat", jumperDatSamples()};
    case CallerFileLayout::CurruserBbs:
      return {"CurruserBbs", curruserBbsSamples()};
    case CallerFileLayout::UtidoorTxt:
      return {"UtidoorTxt", utidoorTxtSamples()};
    // Its records are exitinfoSamples' (exitinfo_records.h).
    case CallerFileLayout::ExitinfoBbs:
    case CallerFileLayout::Door32Sys:
    case CallerFileLayout::DoorSys:
    case CallerFileLayout::NewerPcboard:
    case CallerFileLayout::Pcboard1988:
      break;
  }
  return {};
}

std::vector<HostSample> everyHostSample() {
  std::vector<HostSample> all;
  for (const CallerFileReader& row : callerFileReaders()) {
    if (!row.nameTellsLayout) continue;
    LayoutSamples layout = hostSamplesOf(row.layout);
    for (HostSample& sample : layout.samples) {
      sample.name = layout.label + sample.name;
      all.push_back(std::move(sample));
    }
  }
  return all;
}

std::optional<HostFile> textSampleOf(CallerFileLayout layout) {
  const auto linesOf = [](const std::string& text) {
    HostFile file = hostFile(text);
    for (std::string& line : file.lines) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return file;
  };
  if (layout == CallerFileLayout::Door32Sys) return linesOf(Door32Sys{}.text());
  if (layout == CallerFileLayout::DoorSys) return linesOf(DoorSys{}.text());
  if (!callerFileReader(layout).text) return std::nullopt;
  const std::vector<HostSample> samples = hostSamplesOf(layout).samples;
  if (samples.empty()) return std::nullopt;
  return samples.front().file;
}

std::string nodeOneName(std::string_view rowName) {
  std::string name(rowName);
  if (const std::size_t node = name.find('x'); node != std::string::npos) name[node] = '1';
  return name;
}

}  // namespace voskelt::test
