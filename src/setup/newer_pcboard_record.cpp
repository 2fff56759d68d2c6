#include "setup/newer_pcboard_record.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/line_texts.h"

namespace voskelt {

namespace {

// The fields that the door reads; the rest is never read.
struct Place {
  std::size_t offset;
  std::size_t width;
};
constexpr Place kDisplay{0, 2};
constexpr Place kErrorCorrected{9, 2};
constexpr Place kGraphicsMode{11, 1};
constexpr Place kPortSpeed{13, 5};
constexpr Place kConnectSpeed{18, 5};
constexpr Place kFirstName{25, 15};

constexpr bool keepsClearOfThePassword(Place place) {
  return place.offset + place.width <= kNewerPasswordOffset ||
         place.offset >= kNewerPasswordOffset + kNewerPasswordWidth;
}
static_assert(keepsClearOfThePassword(kDisplay) && keepsClearOfThePassword(kErrorCorrected) &&
              keepsClearOfThePassword(kGraphicsMode) && keepsClearOfThePassword(kPortSpeed) &&
              keepsClearOfThePassword(kConnectSpeed) && keepsClearOfThePassword(kFirstName));

// A short file reads as if its missing bytes were blanks.
std::string at(std::string_view bytes, Place place) {
  std::string field(bytes.substr(std::min(place.offset, bytes.size()), place.width));
  field.resize(place.width, ' ');
  return field;
}

// Offset 128 of a longer record decides when it holds a flag, as a byte or
// as a digit; else the graphics mode does ('7' is a 7-bit line with
// graphics).
bool usesAnsi(const NewerRecordFields& record) {
  if (record.ansiFlag) {
    const char flag = *record.ansiFlag;
    if (flag == 1 || flag == '1') return true;
    if (flag == 0 || flag == '0') return false;
  }
  return record.graphicsMode == 'Y' || record.graphicsMode == '7';
}

// The rate a speed field spells: its digits, with blanks before them and
// blanks or NULs after; nothing when the field holds anything else or the
// number is 0.
std::optional<std::string> spelledRate(std::string_view field) {
  std::string_view digits = withoutTrailingPadding(field);
  if (!parseRate(digits, RateEnd::TextEnd)) return std::nullopt;
  // As spelled, so that a short form such as "1440" is expanded later.
  return std::string(digits.substr(digits.find_first_not_of(' ')));
}

// A newer host opens its port at a fixed rate and gives it in the record;
// the connect speed is the caller's modem's, or the connection's kind.
std::string lineRate(const NewerRecordFields& record) {
  if (std::optional<std::string> rate = spelledRate(record.portSpeed)) return *rate;
  if (std::optional<std::string> rate = spelledRate(record.connectSpeed)) return *rate;
  return std::string(kDefaultRate);
}

}  // namespace

std::string_view withoutTrailingPadding(std::string_view field) {
  const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
  return field.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// Offsets 9-10 hold a flag, "-1" or " 0", and offset 11 a graphics mode,
// 'Y', 'N' or '7'. In the 1988 layout those bytes are the end of field 5
// and the first two characters of the connect rate (field 6), so a 1988
// record would match only with a rate that begins "1Y", "1N", "17", "0Y",
// "0N" or "07": no rate the hosts write ("0300" to "9600", "1440", "1920",
// "3840") and no local mark ("LOCA", "loca", "Loca") begins so.
bool isNewerRecord(std::string_view fileBytes) {
  const std::string flag = at(fileBytes, kErrorCorrected);
  const char mode = at(fileBytes, kGraphicsMode).front();
  const bool isFlag = flag == "-1" || flag == " 0";
  const bool isMode = mode == 'Y' || mode == 'N' || mode == '7';
  return isFlag && isMode;
}

NewerRecordFields NewerRecordFields::fromBytes(std::string_view fileBytes) {
  NewerRecordFields fields;
  fields.display = at(fileBytes, kDisplay);
  fields.graphicsMode = at(fileBytes, kGraphicsMode).front();
  fields.portSpeed = at(fileBytes, kPortSpeed);
  fields.connectSpeed = at(fileBytes, kConnectSpeed);
  fields.firstName = at(fileBytes, kFirstName);
  if (fileBytes.size() > kRecordLength) fields.ansiFlag = fileBytes[kRecordLength];
  return fields;
}

CallerFacts newerRecordFacts(std::string_view fileBytes) {
  const NewerRecordFields fields = NewerRecordFields::fromBytes(fileBytes);
  CallerFacts facts;
  facts.localDisplay = fields.display == "-1";
  facts.ansiGraphics = usesAnsi(fields);
  facts.firstName = withoutTrailingPadding(fields.firstName);
  facts.localLogin = fields.connectSpeed == "Local";
  facts.connectRate = lineRate(fields);
  return facts;
}

}  // namespace voskelt
