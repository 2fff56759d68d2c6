#include "shutdown/number_forms.h"
#include "state/door.h"

namespace voskelt {

void Door::appendErrorLog() {
  const LabelScope scope(state_, label::kShutDown);
  const std::string line = state_.moduleName + " ERROR " + logForm(state_.errorNumber) +
                           " AT LINE " + logForm(state_.errorLabel) + " ON " +
                           platform_.clock.dateText() + " AT " + platform_.clock.timeText() +
                           "\r\n";
  if (const ErrorNumber failed = platform_.files.appendLine("VOSKELT.ERR", line)) {
    fail(failed);
  }
}

}  // namespace voskelt
