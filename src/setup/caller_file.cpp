#include "setup/caller_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <vector>

#include "platform/files.h"
#include "platform/line_texts.h"
#include "setup/exitinfo_bbs.h"
#include "setup/newer_pcboard_record.h"
#include "setup/pcboard_1988_record.h"
#include "setup/text_layouts.h"
#include "setup/text_lines.h"

namespace voskelt {

namespace {

bool anyFile(std::string_view /*fileBytes*/) { return true; }

using Match = LineMark::Match;

constexpr std::string_view kGraphicsWords[] = {"GR"};
constexpr std::string_view kLocalPortWords[] = {"COM0", "COM0:"};
constexpr std::string_view kLocalPortWord[] = {"COM0"};
constexpr std::string_view kYes[] = {"Y"};
constexpr std::string_view kOne[] = {"1"};
constexpr std::string_view kZero[] = {"0"};
constexpr std::string_view kTrueWords[] = {"T"};
constexpr std::string_view kColour[] = {"COLOR"};
constexpr std::string_view kLocal[] = {"LOCAL"};
// DOOR32.SYS's emulations: ANSI, Avatar, RIP, MaxGraph.
constexpr std::string_view kDoor32Emulations[] = {"1", "2", "3", "4"};

// DOOR.SYS: the password on 14; phones, birth date, paths and a note.
constexpr std::size_t kDoorSysPrivate[] = {12, 13, 32, 33, 34, 50};
// CHAIN.TXT: the caller's age and gender.
constexpr std::size_t kChainTxtPrivate[] = {5, 6};
// SFDOORS.DAT: the phone number and city.
constexpr std::size_t kSfdoorsDatPrivate[] = {31, 32};
// TRIBBS.SYS: the phone number, city and birth date.
constexpr std::size_t kTribbsSysPrivate[] = {8, 9, 10};
// CALLINFO.BBS: the phone number and birth date.
constexpr std::size_t kCallinfoBbsPrivate[] = {17, 30};
// icy_board's TRIBBS.SYS has no birth date.
constexpr std::size_t kIcyBoardTribbsSysPrivate[] = {8, 9};
// DOORFILE.SR: the real name beside an alias; icy_board's city too.
constexpr std::size_t kDoorfileSrPrivate[] = {8};
constexpr std::size_t kIcyBoardDoorfileSrPrivate[] = {4, 9};
// XTRN.DAT: the birth date, gender and phone; after the programs the
// address, city, zip and real name.
constexpr std::size_t kXtrnDatPrivate[] = {15, 16, 18};
constexpr std::size_t kXtrnDatMovedPrivate[] = {38, 39, 40, 44};
// JUMPER.DAT: the city.
constexpr std::size_t kJumperDatPrivate[] = {7};
// CURRUSER.BBS: the phone number and city.
constexpr std::size_t kCurruserBbsPrivate[] = {4, 5};
// XTRN.DAT's "Mono" is ANSI without colour: the greeting is in colour as
// for any ANSI terminal. So is CURRUSER.BBS's "IBM", icy_board's ANSI
// without colour.
constexpr std::string_view kXtrnDatAnsi[] = {"Yes", "Mono"};
constexpr std::string_view kCurruserBbsAnsi[] = {"ANSI", "IBM"};
constexpr std::string_view kTrue[] = {"TRUE"};

// icy_board ends DORINFOx.DEF's line 5 with an empty line of its own, so its
// reserved 0 is on 7, and it writes the names twice: the graphics come three
// lines later.
bool isIcyBoardDorinfo(const std::vector<std::string_view>& lines) {
  return lineAt(lines, 6).empty() && lineAt(lines, 7) == "0";
}

constexpr std::array<CallerFileReader, 15> kReaders = {{
    {.layout = CallerFileLayout::DoorSys,
     .name = "DOOR.SYS",
     .nameTellsLayout = false,
     .rankInDirectory = 1,
     .shape = "a DOOR.SYS 31, each with its own first line",
     .fits = isDoorSys,
     .text = FactLines{.nameLine = 10,
                       .ansi = {20, kGraphicsWords},
                       .rateLine = 2,
                       .localLogin = {1, kLocalPortWords},
                       .localDisplay = {6, kYes},
                       .passwordLine = 14,
                       .privateLines = kDoorSysPrivate}},
    {.layout = CallerFileLayout::ChainTxt,
     .name = "CHAIN.TXT",
     .nameTellsLayout = true,
     .rankInDirectory = 4,
     .shape = "a CHAIN.TXT has 30 lines or more with 8N1 on line 30",
     .fits = isChainTxt,
     // The real name, else the alias; a local caller's rate is "KB", which
     // is none.
     .text = FactLines{.nameLine = 3,
                       .nameLineWhenEmpty = 2,
                       .ansi = {14, kOne},
                       .rateLine = 20,
                       .localLogin = {15, kZero},
                       .privateLines = kChainTxtPrivate}},
    {.layout = CallerFileLayout::SfdoorsDat,
     .name = "SFDOORS.DAT",
     .nameTellsLayout = true,
     .rankInDirectory = 6,
     .shape = "an SFDOORS.DAT has 30 lines or more with TRUE or FALSE on line 10",
     .fits = isSfdoorsDat,
     // No line tells a local login.
     .text = FactLines{.nameLine = 4,
                       .ansi = {10, kTrueWords, Match::LineStart},
                       .rateLine = 5,
                       .passwordLine = 3,
                       .privateLines = kSfdoorsDatPrivate}},
    {.layout = CallerFileLayout::CallinfoBbs,
     .name = "CALLINFO.BBS",
     .nameTellsLayout = true,
     .rankInDirectory = 5,
     .shape = "a CALLINFO.BBS has 25 lines or more with COLOR or MONO on line 6",
     .fits = isCallinfoBbs,
     .text = FactLines{.nameLine = 1,
                       .ansi = {6, kColour},
                       .rateLine = 31,
                       .localLogin = {28, kLocal},
                       .passwordLine = 7,
                       .privateLines = kCallinfoBbsPrivate}},
    {.layout = CallerFileLayout::DorinfoDef,
     .name = "DORINFOx.DEF",
     .nameTellsLayout = true,
     .rankInDirectory = 3,
     .shape = "a DORINFOx.DEF has 12 to 16 lines with COM and a number on line 4",
     .fits = isDorinfoDef,
     // "38400 BAUD,N,8,1"; ENiGMA writes the number alone. No password.
     .text = FactLines{.nameLine = 7,
                       .ansi = {10, kZero, Match::AnyOtherText},
                       .rateLine = 5,
                       .rateEnd = RateEnd::AnyText,
                       .localLogin = {4, kLocalPortWord}},
     .isVariant = isIcyBoardDorinfo,
     .variantText = FactLines{.nameLine = 8,
                              .ansi = {13, kZero, Match::AnyOtherText},
                              .rateLine = 5,
                              .rateEnd = RateEnd::AnyText,
                              .localLogin = {4, kLocalPortWord}}},
    // Before DOOR32.SYS: user #1's file begins with one digit, as a
    // DOOR32.SYS does.
    {.layout = CallerFileLayout::TribbsSys,
     .name = "TRIBBS.SYS",
     .nameTellsLayout = true,
     .rankInDirectory = 7,
     .shape = "a TRIBBS.SYS has 18 or 19 lines with Y or N on lines 5 and 6",
     .fits = isTribbsSys,
     // A rate of 0 is a local login.
     .text = FactLines{.nameLine = 2,
                       .ansi = {6, kYes},
                       .rateLine = 13,
                       .localLogin = {13, kZero},
                       .passwordLine = 3,
                       .privateLines = kTribbsSysPrivate},
     // Its rate a line earlier; icy_board never marks a local login.
     .isVariant = isIcyBoardTribbsSys,
     .variantText = FactLines{.nameLine = 2,
                              .ansi = {6, kYes},
                              .rateLine = 12,
                              .passwordLine = 3,
                              .privateLines = kIcyBoardTribbsSysPrivate}},
    {.layout = CallerFileLayout::DoorfileSr,
     .name = "DOORFILE.SR",
     .nameTellsLayout = true,
     .rankInDirectory = 8,
     .shape = "a DOORFILE.SR has 8 or 9 lines with 0, 1 or -1 on lines 2 and 3",
     .fits = isDoorfileSr,
     // Port 0 is a local login; an ANSI "-1", not known, is none. No
     // password.
     .text = FactLines{.nameLine = 1,
                       .ansi = {2, kOne},
                       .rateLine = 5,
                       .localLogin = {6, kZero},
                       .privateLines = kDoorfileSrPrivate},
     // Its lines from 4 on one line later; icy_board never marks a local
     // login.
     .isVariant = isIcyBoardDoorfileSr,
     .variantText = FactLines{.nameLine = 1,
                              .ansi = {2, kOne},
                              .rateLine = 6,
                              .privateLines = kIcyBoardDoorfileSrPrivate}},
    // Line 19's port 0 is a door on standard I/O, whose caller is on the
    // line handed over, not at the console: no line marks a local login.
    {.layout = CallerFileLayout::XtrnDat,
     .name = "XTRN.DAT",
     .nameTellsLayout = true,
     .rankInDirectory = 9,
     .shape = "an XTRN.DAT has 51 lines or more with Yes, Mono or No on line 10",
     .fits = isXtrnDat,
     // The connect rate, else the DTE rate. No password.
     .text = FactLines{.nameLine = 1,
                       .ansi = {10, kXtrnDatAnsi},
                       .rateLine = 45,
                       .rateLineWhenNone = 22,
                       .movingCountLine = kXtrnDatProgramsLine,
                       .privateLines = kXtrnDatPrivate,
                       .movedPrivateLines = kXtrnDatMovedPrivate}},
    {.layout = CallerFileLayout::JumperDat,
     .name = "JUMPER.DAT",
     .nameTellsLayout = true,
     .rankInDirectory = 10,
     .shape = "a JUMPER.DAT has 17 lines with TRUE or FALSE on lines 12 to 17",
     .fits = isJumperDat,
     // The first name, else the whole name. No local mark, no password.
     .text = FactLines{.nameLine = 5,
                       .nameLineWhenEmpty = 3,
                       .ansi = {16, kTrue},
                       .rateLine = 10,
                       .privateLines = kJumperDatPrivate}},
    {.layout = CallerFileLayout::CurruserBbs,
     .name = "CURRUSER.BBS",
     .nameTellsLayout = true,
     .rankInDirectory = 11,
     .shape = "a CURRUSER.BBS has 14 lines with ANSI, IBM or NONE on line 14",
     .fits = isCurruserBbs,
     // No local mark, no password.
     .text = FactLines{.nameLine = 1,
                       .ansi = {14, kCurruserBbsAnsi},
                       .rateLine = 7,
                       .privateLines = kCurruserBbsPrivate}},
    // No line tells the terminal: the greeting is plain, which any shows.
    {.layout = CallerFileLayout::UtidoorTxt,
     .name = "UTIDOOR.TXT",
     .nameTellsLayout = true,
     .rankInDirectory = 12,
     .shape = "a UTIDOOR.TXT has 5 lines with numbers on lines 2 to 5",
     .fits = isUtidoorTxt,
     // The connect rate, else the DTE rate; port 0 a local login.
     .text =
         FactLines{.nameLine = 1, .rateLine = 2, .rateLineWhenNone = 4, .localLogin = {3, kZero}},
     .contentTellsLayout = false},
    {.layout = CallerFileLayout::Door32Sys,
     .name = "DOOR32.SYS",
     .nameTellsLayout = false,
     .rankInDirectory = 0,
     .shape = "a DOOR32.SYS has 11 lines or more",
     .fits = isDoor32Sys,
     // The real name, else the alias. No password.
     .text = FactLines{.nameLine = 6,
                       .nameLineWhenEmpty = 7,
                       .ansi = {10, kDoor32Emulations},
                       .rateLine = 3,
                       .localLogin = {1, kZero},
                       .socketLine = 2}},
    {.layout = CallerFileLayout::ExitinfoBbs,
     .name = "EXITINFO.BBS",
     .nameTellsLayout = true,
     .rankInDirectory = 13,
     .shape = "an EXITINFO.BBS is a binary record of 452 bytes or more with the caller's name at "
              "byte 241 or 238",
     .fits = isExitinfoBbs,
     .contentTellsLayout = false,
     .binaryFacts = exitinfoBbsFacts,
     .bytesRead = exitinfoBytesRead},
    {.layout = CallerFileLayout::NewerPcboard,
     .name = "PCBOARD.SYS",
     .nameTellsLayout = false,
     .rankInDirectory = 2,
     .shape = "",
     .fits = isNewerRecord,
     .binaryFacts = newerRecordFacts},
    {.layout = CallerFileLayout::Pcboard1988,
     .name = "PCBOARD.SYS",
     .nameTellsLayout = false,
     .rankInDirectory = 2,
     .shape = "a PCBOARD.SYS is 128, 144 or 148 bytes long",
     .fits = anyFile,
     .binaryFacts = pcboard1988Facts},
}};

// A fact line is never a private one. A moved line is never one that does
// not move, for any count of lines before it: the fixed fact lines come
// before the moved private lines, the moved rate after the fixed private
// lines.
constexpr bool readsNoPrivateLine(const FactLines& lines) {
  const std::size_t fixed[] = {lines.nameLine,
                               lines.nameLineWhenEmpty,
                               lines.ansi.line,
                               lines.rateLineWhenNone,
                               lines.localLogin.line,
                               lines.localDisplay.line,
                               lines.socketLine,
                               lines.movingCountLine,
                               lines.movingCountLine == 0 ? lines.rateLine : 0};
  for (const std::size_t line : fixed) {
    if (line == 0) continue;
    if (line == lines.passwordLine) return false;
    for (const std::size_t secret : lines.privateLines) {
      if (line == secret) return false;
    }
    for (const std::size_t secret : lines.movedPrivateLines) {
      if (line >= secret) return false;
    }
  }
  if (lines.movingCountLine == 0) return lines.movedPrivateLines.empty();
  for (const std::size_t secret : lines.movedPrivateLines) {
    if (lines.rateLine == secret) return false;
  }
  for (const std::size_t secret : lines.privateLines) {
    if (lines.rateLine <= secret) return false;
  }
  return lines.rateLine > lines.passwordLine;
}

constexpr bool everyRowReadsNoPrivateLine() {
  for (const CallerFileReader& reader : kReaders) {
    if (reader.text && !readsNoPrivateLine(*reader.text)) return false;
    if (!readsNoPrivateLine(reader.variantText)) return false;
  }
  return true;
}
static_assert(everyRowReadsNoPrivateLine());

// How far the moved lines move: the count on its line, none where it holds
// no number.
std::size_t linesMoved(const FactLines& at, const std::vector<std::string_view>& lines) {
  if (at.movingCountLine == 0) return 0;
  const std::string_view count = lineAt(lines, at.movingCountLine);
  std::size_t moved = 0;
  const auto [end, status] = std::from_chars(count.data(), count.data() + count.size(), moved);
  return status == std::errc{} ? moved : 0;
}

bool isMarked(const LineMark& mark, const std::vector<std::string_view>& lines) {
  const std::string_view line = lineAt(lines, mark.line);
  const auto is = [line](std::string_view word) { return line == word; };
  const auto begins = [line](std::string_view word) { return line.substr(0, word.size()) == word; };
  switch (mark.match) {
    case Match::WholeLine:
      return std::any_of(mark.words.begin(), mark.words.end(), is);
    case Match::LineStart:
      return std::any_of(mark.words.begin(), mark.words.end(), begins);
    case Match::AnyOtherText:
      return std::none_of(mark.words.begin(), mark.words.end(), is);
  }
  return false;
}

// A descriptor number; hosts write -1 or 0 where they hand none.
std::optional<int> socketHandle(std::string_view line) {
  int fd = -1;
  const auto [end, status] = std::from_chars(line.data(), line.data() + line.size(), fd);
  if (line.empty() || status != std::errc{} || end != line.data() + line.size() || fd < 0) {
    return std::nullopt;
  }
  return fd;
}

CallerFacts textFacts(const CallerFileReader& reader, std::string_view fileBytes) {
  const std::vector<std::string_view> lines = textLines(fileBytes, fileBytes.size());
  const FactLines& at =
      reader.isVariant && reader.isVariant(lines) ? reader.variantText : *reader.text;
  // No more lines move than the file has.
  const std::size_t moved = std::min(linesMoved(at, lines), lines.size());
  CallerFacts facts;
  facts.localLogin = at.localLogin.line != 0 && isMarked(at.localLogin, lines);
  if (at.socketLine != 0) facts.socketHandle = socketHandle(lineAt(lines, at.socketLine));
  const std::string_view rate = lineAt(lines, at.rateLine + moved);
  const bool rateGiven = at.rateLineWhenNone == 0 || parseRate(rate, at.rateEnd).has_value();
  facts.connectRate =
      textFileRate(rateGiven ? rate : lineAt(lines, at.rateLineWhenNone), at.rateEnd);
  facts.localDisplay = at.localDisplay.line == 0 || isMarked(at.localDisplay, lines);
  const std::string_view name = lineAt(lines, at.nameLine);
  facts.firstName = firstWord(name.empty() ? lineAt(lines, at.nameLineWhenEmpty) : name);
  facts.ansiGraphics = isMarked(at.ansi, lines);
  return facts;
}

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
    if (reader.contentTellsLayout && reader.fits(fileBytes)) return reader.layout;
  }
  return kReaders.back().layout;
}

CallerFacts callerFacts(CallerFileLayout layout, std::string_view fileBytes, StartForm form) {
  const CallerFileReader& reader = callerFileReader(layout);
  CallerFacts facts = reader.text ? textFacts(reader, fileBytes) : reader.binaryFacts(fileBytes);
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
  // Only exact lengths pass: 144 bytes does, 145 does not.
  return length == kRecordLength || length == kShorterLongRecord || length == kLongRecordLength;
}

}  // namespace voskelt
