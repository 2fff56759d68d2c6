#pragma once

#include "platform/environment.h"

namespace voskelt {

class LinuxEnvironment : public Environment {
 public:
  std::string environmentEntry(int index) override;
};

}  // namespace voskelt
