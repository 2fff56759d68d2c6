#pragma once

#include <chrono>
#include <string>

namespace voskelt {

class Clock {
 public:
  virtual ~Clock() = default;

  virtual std::string dateText() = 0;  // MM-DD-YYYY
  virtual std::string timeText() = 0;  // HH:MM:SS, 24-hour
  // Since the epoch, as files' modification times are given.
  virtual std::chrono::nanoseconds now() = 0;
};

}  // namespace voskelt
