#pragma once

#include <string_view>

namespace voskelt {

// The local screen, with the 16 PC text-mode colours (0 black ... 15 white).
class LocalConsole {
 public:
  virtual ~LocalConsole() = default;

  virtual void print(std::string_view text) = 0;
  virtual void printLine(std::string_view text) = 0;
  virtual void setColor(int foreground, int background) = 0;
  // The screen's two set-up steps: rows first..last at start-up, then the
  // mode step at the start of the set-up.
  virtual void setUpRows(int first, int last) = 0;
  virtual void setUpMode(int mode) = 0;
};

}  // namespace voskelt
