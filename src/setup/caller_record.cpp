#include "setup/caller_record.h"

#include <numeric>

namespace voskelt {

namespace {

// The 1988 layout: 23 fields with no gaps, 128 bytes in all.
constexpr std::array<std::size_t, CallerRecord::kFieldCount> kFieldWidths = {
    2, 2, 2, 2, 2, 4, 27, 15, 2, 12, 2, 4, 4, 4, 5, 2, 18, 2, 8, 2, 4, 2, 1};
static_assert(std::accumulate(kFieldWidths.begin(), kFieldWidths.end(), std::size_t{0}) ==
              kRecordLength);

// The newer layout's fields that the door reads; the rest is never read.
struct Place {
  std::size_t offset;
  std::size_t width;
};
constexpr Place kNewerDisplay{0, 2};
constexpr Place kNewerErrorCorrected{9, 2};
constexpr Place kNewerGraphicsMode{11, 1};
constexpr Place kNewerPortSpeed{13, 5};
constexpr Place kNewerConnectSpeed{18, 5};
constexpr Place kNewerFirstName{25, 15};

constexpr bool keepsClearOfThePassword(Place place) {
  return place.offset + place.width <= kNewerPasswordOffset ||
         place.offset >= kNewerPasswordOffset + kNewerPasswordWidth;
}
static_assert(keepsClearOfThePassword(kNewerDisplay) &&
              keepsClearOfThePassword(kNewerErrorCorrected) &&
              keepsClearOfThePassword(kNewerGraphicsMode) &&
              keepsClearOfThePassword(kNewerPortSpeed) &&
              keepsClearOfThePassword(kNewerConnectSpeed) &&
              keepsClearOfThePassword(kNewerFirstName));

std::string_view at(const Record& bytes, Place place) {
  return {bytes.data() + place.offset, place.width};
}

// A record is in the newer layout when offsets 9-10 hold a flag, "-1" or
// " 0", and offset 11 a graphics mode, 'Y', 'N' or '7'. In the 1988 layout
// those bytes are the end of field 5 and the first two characters of the
// connect rate (field 6), so a 1988 record would match only with a rate
// that begins "1Y", "1N", "17", "0Y", "0N" or "07": no rate the hosts
// write ("0300" to "9600", "1440", "1920", "3840") and no local mark
// ("LOCA", "loca", "Loca") begins so.
RecordLayout layoutOf(const Record& bytes) {
  const std::string_view flag = at(bytes, kNewerErrorCorrected);
  const char mode = bytes[kNewerGraphicsMode.offset];
  const bool isFlag = flag == "-1" || flag == " 0";
  const bool isMode = mode == 'Y' || mode == 'N' || mode == '7';
  return isFlag && isMode ? RecordLayout::Newer : RecordLayout::Pcboard1988;
}

}  // namespace

std::string_view withoutTrailingPadding(std::string_view field) {
  const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
  return field.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

CallerRecord CallerRecord::fromBytes(const Record& bytes, std::string_view pastRecord) {
  CallerRecord record;
  record.layout = layoutOf(bytes);
  if (record.layout == RecordLayout::Newer) {
    NewerRecordFields& newer = record.newer;
    newer.display = at(bytes, kNewerDisplay);
    newer.graphicsMode = bytes[kNewerGraphicsMode.offset];
    newer.portSpeed = at(bytes, kNewerPortSpeed);
    newer.connectSpeed = at(bytes, kNewerConnectSpeed);
    newer.firstName = at(bytes, kNewerFirstName);
    if (!pastRecord.empty()) newer.ansiFlag = pastRecord.front();
    return record;
  }
  std::size_t offset = 0;
  for (std::size_t i = 0; i < kFieldWidths.size(); ++i) {
    record.fields[i].assign(bytes.data() + offset, kFieldWidths[i]);
    offset += kFieldWidths[i];
  }
  return record;
}

}  // namespace voskelt
