#pragma once

#include "platform/clock.h"

namespace voskelt {

// Local time, as the host's own log lines use.
class LinuxClock : public Clock {
 public:
  std::string dateText() override;
  std::string timeText() override;
  std::chrono::nanoseconds now() override;
};

}  // namespace voskelt
