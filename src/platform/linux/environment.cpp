#include "platform/linux/environment.h"

#include <unistd.h>

namespace voskelt {

std::string LinuxEnvironment::environmentEntry(int index) {
  if (index < 1 || environ == nullptr) return {};
  for (int i = 0; environ[i] != nullptr; ++i) {
    if (i == index - 1) return environ[i];
  }
  return {};
}

}  // namespace voskelt
