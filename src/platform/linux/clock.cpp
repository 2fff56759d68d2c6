/*
 * Reads the system clock afresh on each call, so a date and a time fetched one after the other can
 * fall on either side of midnight.
 */
#include "platform/linux/clock.h"

#include <array>
#include <ctime>

namespace voskelt {

namespace {
std::string formatNow(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // A time that cannot be converted gives an empty text.
  if (localtime_r(&now, &local) == nullptr) return {};
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), format, &local);
  return {text.data(), length};
}
}  // namespace

std::string LinuxClock::dateText() { return formatNow("%m-%d-%Y"); }
std::string LinuxClock::timeText() { return formatNow("%H:%M:%S"); }

std::chrono::nanoseconds LinuxClock::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

}  // namespace voskelt
