/*
 * Serves environment entries by 1-based index from a copy that index 1 renews.
 */
#include "platform/linux/environment.h"

#include <unistd.h>

namespace voskelt {

std::string LinuxEnvironment::environmentEntry(int index) {
  if (index == 1 || !copied_) {
    entries_.clear();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      entries_.emplace_back(*entry);
    }
    copied_ = true;
  }
  // With three entries, index 3 reads entries_[2], while 0, -1 and 4 give an empty string.
  if (index < 1 || static_cast<std::size_t>(index) > entries_.size()) return {};
  return entries_[static_cast<std::size_t>(index) - 1];
}

}  // namespace voskelt
