#pragma once

#include <string>

namespace voskelt {

class Environment {
 public:
  virtual ~Environment() = default;

  // Entry `index` (from 1) as "NAME=value"; empty past the last entry.
  virtual std::string environmentEntry(int index) = 0;
};

}  // namespace voskelt
