#include "setup/caller_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "platform/files.h"
#include "platform/line_texts.h"
#include "setup/callinfo_bbs.h"
#include "setup/chain_txt.h"
#include "setup/door32_sys.h"
#include "setup/door_sys.h"
#include "setup/dorinfo_def.h"
#include "setup/exitinfo_bbs.h"
#include "setup/newer_pcboard_record.h"
#include "setup/pcboard_1988_record.h"
#include "setup/sfdoors_dat.h"

namespace voskelt {

namespace {

bool anyFile(std::string_view /*fileBytes*/) { return true; }

constexpr std::array<CallerFileReader, 9> kReaders = {{
    {CallerFileLayout::DoorSys, "DOOR.SYS", false, 1, "a DOOR.SYS 31, each with its own first line",
     isDoorSys, doorSysFacts},
    {CallerFileLayout::ChainTxt, "CHAIN.TXT", true, 4,
     "a CHAIN.TXT has 30 lines or more with 8N1 on line 30", isChainTxt, chainTxtFacts},
    {CallerFileLayout::SfdoorsDat, "SFDOORS.DAT", true, 6,
     "an SFDOORS.DAT has 30 lines or more with TRUE or FALSE on line 10", isSfdoorsDat,
     sfdoorsDatFacts},
    {CallerFileLayout::CallinfoBbs, "CALLINFO.BBS", true, 5,
     "a CALLINFO.BBS has 25 lines or more with COLOR or MONO on line 6", isCallinfoBbs,
     callinfoBbsFacts},
    {CallerFileLayout::DorinfoDef, "DORINFOx.DEF", true, 3,
     "a DORINFOx.DEF has 12 to 16 lines with COM and a number on line 4", isDorinfoDef,
     dorinfoDefFacts},
    {CallerFileLayout::Door32Sys, "DOOR32.SYS", false, 0, "a DOOR32.SYS has 11 lines or more",
     isDoor32Sys, door32SysFacts},
    {CallerFileLayout::ExitinfoBbs, "EXITINFO.BBS", true, 13,
     "an EXITINFO.BBS is a binary record of 452 bytes or more with the caller's name at byte 241 "
     "or 238",
     isExitinfoBbs, exitinfoBbsFacts, exitinfoBytesRead},
    {CallerFileLayout::NewerPcboard, "PCBOARD.SYS", false, 2, "", isNewerRecord, newerRecordFacts},
    {CallerFileLayout::Pcboard1988, "PCBOARD.SYS", false, 2,
     "a PCBOARD.SYS is 128, 144 or 148 bytes long", anyFile, pcboard1988Facts},
}};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Whether the file's name is the row's, where an "x" in the row's stands
// for one or two letters or digits: the node's number as hosts spell it.
bool hasName(const CallerFileReader& reader, std::string_view fileName) {
  const std::size_t node = reader.name.find('x');
  if (node == std::string_view::npos) return sameIgnoringCase(fileName, reader.name);
  const std::string_view before = reader.name.substr(0, node);
  const std::string_view after = reader.name.substr(node + 1);
  if (fileName.size() < reader.name.size() || fileName.size() > reader.name.size() + 1) {
    return false;
  }
  const std::string_view number =
      fileName.substr(before.size(), fileName.size() - before.size() - after.size());
  return sameIgnoringCase(fileName.substr(0, before.size()), before) &&
         sameIgnoringCase(fileName.substr(fileName.size() - after.size()), after) &&
         std::all_of(number.begin(), number.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The rows in rank order; of the rows that share a name, the first.
std::vector<const CallerFileReader*> readersByRank(bool oneOfEachName) {
  std::vector<const CallerFileReader*> ranked;
  for (const CallerFileReader& reader : kReaders) {
    const bool named = std::any_of(ranked.begin(), ranked.end(),
                                   [&](const auto* other) { return other->name == reader.name; });
    if (!oneOfEachName || !named) ranked.push_back(&reader);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto* a, const auto* b) {
    return a->rankInDirectory < b->rankInDirectory;
  });
  return ranked;
}

// "a, b or c" when `last` is " or ".
std::string listed(const std::vector<std::string_view>& items, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

std::span<const CallerFileReader> callerFileReaders() { return kReaders; }

const CallerFileReader& callerFileReader(CallerFileLayout layout) {
  const auto* reader =
      std::find_if(kReaders.begin(), kReaders.end(),
                   [layout](const CallerFileReader& r) { return r.layout == layout; });
  return reader != kReaders.end() ? *reader : kReaders.back();
}

std::optional<CallerFileLayout> layoutNamed(std::string_view path) {
  const std::string_view fileName = path.substr(std::min(path.rfind('/') + 1, path.size()));
  for (const CallerFileReader& reader : kReaders) {
    if (reader.nameTellsLayout && hasName(reader, fileName)) return reader.layout;
  }
  return std::nullopt;
}

CallerFileLayout layoutOf(std::string_view fileBytes) {
  for (const CallerFileReader& reader : kReaders) {
    if (reader.bytesRead == nullptr && reader.fits(fileBytes)) return reader.layout;
  }
  return kReaders.back().layout;
}

CallerFacts callerFacts(CallerFileLayout layout, std::string_view fileBytes, StartForm form) {
  CallerFacts facts = callerFileReader(layout).facts(fileBytes);
  if (form == StartForm::DropFile) {
    // A 1988 record's local mark stands where its rate would.
    if (facts.localLogin && !parseRate(facts.connectRate, RateEnd::TextEnd)) {
      facts.connectRate = kDefaultRate;
    }
    facts.localLogin = false;
    facts.hostRules = false;
  }
  return facts;
}

std::optional<int> dropFileRank(std::string_view fileName) {
  for (const CallerFileReader& reader : kReaders) {
    if (hasName(reader, fileName)) return reader.rankInDirectory;
  }
  return std::nullopt;
}

std::string dropFileNamesText() {
  std::vector<std::string_view> names;
  for (const CallerFileReader* reader : readersByRank(true)) names.push_back(reader->name);
  return listed(names, " or ");
}

std::string dropFileShapesText() {
  std::vector<std::string_view> shapes;
  for (const CallerFileReader* reader : readersByRank(false)) {
    if (!reader->shape.empty()) shapes.push_back(reader->shape);
  }
  return listed(shapes, ", and ");
}

bool hasRecordLength(std::string_view fileBytes) {
  constexpr std::size_t kShorterLongRecord = 144;
  const std::size_t length = fileBytes.size();
  return length == kRecordLength || length == kShorterLongRecord || length == kLongRecordLength;
}

}  // namespace voskelt
