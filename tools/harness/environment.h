#pragma once

#include <optional>
#include <string>
#include <vector>

namespace voskelt::harness {

// The missing device that a COM port no run is meant to reach maps to, from
// tools/harness/missing_ports.env.
std::string missingComPath(int comPort);

// Sets (or, given nothing, removes) a variable of this process for its
// lifetime, then puts back what was there: maps COM<n> for code under test.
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

// This process's environment with `changes` made ("NAME=value" replaces
// NAME, a bare "NAME" removes it), then VOSKELT_COM1 and VOSKELT_COM2 set:
// `comPort` to `device`, the other to its missing path.
std::vector<std::string> programEnvironment(const std::vector<std::string>& changes, int comPort,
                                            const std::string& device);

}  // namespace voskelt::harness
