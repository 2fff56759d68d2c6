#include "setup/caller_record.h"

#include <numeric>

namespace voskelt {

namespace {
constexpr std::array<std::size_t, CallerRecord::kFieldCount> kFieldWidths = {
    2, 2, 2, 2, 2, 4, 27, 15, 2, 12, 2, 4, 4, 4, 5, 2, 18, 2, 8, 2, 4, 2, 1};
static_assert(std::accumulate(kFieldWidths.begin(), kFieldWidths.end(), std::size_t{0}) ==
              kRecordLength);
}  // namespace

CallerRecord CallerRecord::fromBytes(const Record& bytes) {
  CallerRecord record;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < kFieldWidths.size(); ++i) {
    record.fields[i].assign(bytes.data() + offset, kFieldWidths[i]);
    offset += kFieldWidths[i];
  }
  return record;
}

}  // namespace voskelt
