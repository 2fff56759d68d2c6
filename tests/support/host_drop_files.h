#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "setup/caller_file.h"

namespace voskelt::test {

// A password that no output of the door holds otherwise, in the
// CALLINFO.BBS and SFDOORS.DAT that hosts write with the real one.
inline constexpr const char* kHostFilePassword = "Vb4%kP9!xR3z";

// A text drop file as one host writes it: its lines in order, each ended by
// `lineEnd` unless `lineEnds` gives that line's own (WWIV mixes CR LF and LF).
struct HostFile {
  std::vector<std::string> lines;
  std::string lineEnd = "\r\n";
  std::map<int, std::string> lineEnds;

  [[nodiscard]] std::string text() const;
};

// One host's file for one caller, and what the door reads from it.
struct HostSample {
  std::string name;      // the host and the caller, as a test's name
  std::string fileName;  // as the host names the file
  HostFile file;
  // The lines the door never reads: the password and other private facts.
  std::vector<int> unreadLines;
  std::string firstName;
  bool ansi;
  std::string rate;
  bool localLogin;  // as the file marks it; the door-configuration form's only
};

void PrintTo(const HostSample& sample, std::ostream* os);

// Each layout as Synchronet, WWIV, Mystic, icy_board, ENiGMA and Envy write
// it, those that do.
std::vector<HostSample> dorinfoDefSamples();
std::vector<HostSample> chainTxtSamples();
std::vector<HostSample> callinfoBbsSamples();
std::vector<HostSample> sfdoorsDatSamples();
std::vector<HostSample> tribbsSysSamples();

// The hosts' files of a row of the table of readers whose name tells its
// layout, and the layout's name in test names ("ChainTxt"); no files for a
// layout that has none here.
struct LayoutSamples {
  std::string label;
  std::vector<HostSample> samples;
};
LayoutSamples hostSamplesOf(CallerFileLayout layout);

// Those of every row whose name tells its layout, in the table's order,
// each named by its layout as well ("ChainTxtWwivLocal").
std::vector<HostSample> everyHostSample();

// A file of the layout as its lines, for a test to change one of them: a
// host's, or for DOOR32.SYS and DOOR.SYS the builders' of drop_files.h;
// nothing for a binary layout.
std::optional<HostFile> textSampleOf(CallerFileLayout layout);

// The row's name as a file of node 1 has it: "DORINFO1.DEF".
std::string nodeOneName(std::string_view rowName);

// DOORFILE.SR, UTIDOOR.TXT, XTRN.DAT, CURRUSER.BBS and JUMPER.DAT as
// Synchronet, icy_board and GameSrv write them, those that do
// (last_host_drop_files.cpp).
std::vector<HostSample> doorfileSrSamples();
std::vector<HostSample> utidoorTxtSamples();
std::vector<HostSample> xtrnDatSamples();
std::vector<HostSample> curruserBbsSamples();
std::vector<HostSample> jumperDatSamples();

}  // namespace voskelt::test
