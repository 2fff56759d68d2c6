#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/kernel_tty.h"

namespace voskelt::test {

// A pseudo-terminal pair: the test holds the master, the code under test
// opens the slave by its path. Stands in for a serial port.
class PseudoTerminal {
 public:
  PseudoTerminal();  // throws std::runtime_error when no pair can be made
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  [[nodiscard]] const std::string& slavePath() const { return slavePath_; }
  [[nodiscard]] int master() const { return master_; }

  // Hangs the slave side up, as a caller who drops does.
  void closeMaster();

  // The slave's settings, read through the master (they share one termios).
  [[nodiscard]] kernel::LineSettings lineSettings() const;

  // What has arrived at the master, read until nothing more comes for `quiet`.
  std::string readArrived(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));

 private:
  int master_ = -1;
  std::string slavePath_;
};

// Sets (or, given nothing, removes) an environment variable for its
// lifetime, then puts back what was there. Maps COM<n> to a test's device.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::optional<std::string>& value);
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace voskelt::test
