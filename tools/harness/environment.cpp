/*
 * Builds the environment a launched program gets and changes this process's own for a limited
 * scope. programEnvironment works on a copy, while ScopedVariable alters the process itself, so
 * nested ones for one name must end in reverse order.
 */
#include "harness/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace voskelt::harness {

namespace {

// The '=' has to follow the name directly, so "A=1" replaces "A=0" and leaves "AB=0" alone. A
// change without '=' only removes.
void setVariable(std::vector<std::string>& entries, const std::string& change) {
  const std::size_t equals = change.find('=');
  const std::string name = change.substr(0, equals);
  std::erase_if(entries, [&name](const std::string& entry) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
  });
  if (equals != std::string::npos) entries.push_back(change);
}

}  // namespace

std::string missingComPath(int comPort) {
  return comPort == 1 ? VOSKELT_MISSING_COM1 : VOSKELT_MISSING_COM2;
}

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // Copied, because setenv may invalidate the pointer getenv returned.
  if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedVariable::~ScopedVariable() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

std::vector<std::string> programEnvironment(const std::vector<std::string>& changes, int comPort,
                                            const std::string& device) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  for (const std::string& change : changes) setVariable(entries, change);
  // Runs after the changes, so the port mapping wins over them. A comPort other than 1 or 2 leaves
  // both ports missing.
  for (int port = 1; port <= 2; ++port) {
    setVariable(entries, "VOSKELT_COM" + std::to_string(port) + "=" +
                             (port == comPort ? device : missingComPath(port)));
  }
  return entries;
}

}  // namespace voskelt::harness
