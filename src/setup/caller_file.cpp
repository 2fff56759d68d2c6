/*
 * Sorts a caller file into one of four layouts by its bytes, then passes those bytes to the
 * matching reader, which returns the facts.
 */
#include "setup/caller_file.h"

#include "platform/files.h"
#include "setup/door32_sys.h"
#include "setup/door_sys.h"
#include "setup/newer_pcboard_record.h"
#include "setup/pcboard_1988_record.h"

namespace voskelt {

// The first test that matches wins. The 1988 layout has no test of its own, so it must stay last,
// as the fallback.
CallerFileLayout layoutOf(std::string_view fileBytes) {
  if (isDoor32Sys(fileBytes)) return CallerFileLayout::Door32Sys;
  if (isDoorSys(fileBytes)) return CallerFileLayout::DoorSys;
  if (isNewerRecord(fileBytes)) return CallerFileLayout::NewerPcboard;
  return CallerFileLayout::Pcboard1988;
}

CallerFacts callerFacts(CallerFileLayout layout, std::string_view fileBytes, StartForm form) {
  switch (layout) {
    case CallerFileLayout::Door32Sys:
      return door32SysFacts(fileBytes, form);
    case CallerFileLayout::DoorSys:
      return doorSysFacts(fileBytes, form);
    case CallerFileLayout::NewerPcboard:
      return newerRecordFacts(fileBytes);
    // Leaves the switch so that the function ends in a return whatever value layout holds.
    case CallerFileLayout::Pcboard1988:
      break;
  }
  return pcboard1988Facts(fileBytes, form);
}

bool hasRecordLength(std::string_view fileBytes) {
  constexpr std::size_t kShorterLongRecord = 144;
  const std::size_t length = fileBytes.size();
  // Only exact lengths pass: 144 bytes does, 145 does not.
  return length == kRecordLength || length == kShorterLongRecord || length == kLongRecordLength;
}

}  // namespace voskelt
