/*
 * Cuts a 1988 record into fields by adding up their widths, then turns the few that the door needs
 * into CallerFacts. A flag field counts as on only when it is exactly "-1". The facts also turn on
 * hostRules, which makes prepareRun read the host configuration and chooseLineRate apply the
 * host's rate rules.
 */
#include "setup/pcboard_1988_record.h"

#include <algorithm>
#include <numeric>

#include "platform/files.h"
#include "state/trailing_blanks.h"

namespace voskelt {

namespace {

// 23 fields with no gaps, 128 bytes in all.
constexpr std::array<std::size_t, Pcboard1988Record::kFieldCount> kFieldWidths = {
    2, 2, 2, 2, 2, 4, 27, 15, 2, 12, 2, 4, 4, 4, 5, 2, 18, 2, 8, 2, 4, 2, 1};
static_assert(std::accumulate(kFieldWidths.begin(), kFieldWidths.end(), std::size_t{0}) ==
              kRecordLength);

constexpr std::string_view kLocalLoginMarks[] = {"LOCA", "loca", "Loca"};

}  // namespace

Pcboard1988Record Pcboard1988Record::fromBytes(std::string_view fileBytes) {
  Pcboard1988Record cut;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < kFieldWidths.size(); ++i) {
    // The skipped field's width is still added below, or the later fields would shift: it covers
    // bytes 58 to 69, and field 11 starts at 70.
    if (static_cast<int>(i) + 1 != caller_field::kPassword) {
      std::string& field = cut.fields[i];
      // substr throws when its start lies past the end, so the offset is capped at the size.
      field = fileBytes.substr(std::min(offset, fileBytes.size()), kFieldWidths[i]);
      field.resize(kFieldWidths[i], ' ');
    }
    offset += kFieldWidths[i];
  }
  return cut;
}

CallerFacts pcboard1988Facts(std::string_view fileBytes) {
  const Pcboard1988Record record = Pcboard1988Record::fromBytes(fileBytes);
  CallerFacts facts;
  facts.localDisplay = record.field(caller_field::kLocalDisplay) == "-1";
  facts.ansiGraphics = record.field(caller_field::kAnsiGraphics) == "-1";
  facts.firstName = trimTrailingBlanks(record.field(caller_field::kFirstName));
  facts.connectRate = record.field(caller_field::kConnectRate);
  for (const std::string_view mark : kLocalLoginMarks) {
    if (facts.connectRate == mark) facts.localLogin = true;
  }
  facts.hostRules = true;
  facts.hostRateUnderDte = record.field(caller_field::kOpeningRateUnderDte) == "-1";
  return facts;
}

}  // namespace voskelt
