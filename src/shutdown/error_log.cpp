/*
 * Builds the error log's line from the pending error and the clock, and appends it to the log.
 */
#include "shutdown/number_forms.h"
#include "state/door.h"

namespace voskelt {

std::string Door::errorLogLine() {
  return state_.moduleName + " ERROR " + logForm(state_.errorNumber) + " AT LINE " +
         logForm(state_.errorLabel) + " ON " + platform_.clock.dateText() + " AT " +
         platform_.clock.timeText();
}

void Door::appendErrorLog() {
  const LabelScope scope(state_, label::kShutDown);
  const std::string line = errorLogLine() + "\r\n";
  if (const ErrorNumber failed = platform_.files.appendLine(kErrorLogName, line)) {
    // The failed append becomes the pending error, under the label set above, and the trap enters
    // the exit sequence again.
    fail(failed, fileFailure(kErrorLogName, "cannot append to the error log", platform_.files));
  }
}

}  // namespace voskelt
