#pragma once

#include <string>
#include <vector>

#include "platform/environment.h"

namespace voskelt {

class LinuxEnvironment : public Environment {
 public:
  // Entry 1, or the first entry asked for, takes a copy of the environment;
  // the rest of that scan reads the copy, so asking for 1, 2, 3 ... costs
  // one pass over the environment, and a change between calls cannot send
  // a read past the end of the process's table.
  std::string environmentEntry(int index) override;

 private:
  std::vector<std::string> entries_;
  bool copied_ = false;
};

}  // namespace voskelt
