/*
 * Appends the pending error's line to the log, from the number and label that `raise` stored; a
 * failed append goes through `fail`, which does not return.
 */
#include "shutdown/number_forms.h"
#include "state/door.h"

namespace voskelt {

void Door::appendErrorLog() {
  const LabelScope scope(state_, label::kShutDown);
  // logForm sets a blank on each side, so error 53 at 10040 reads "ERROR  53  AT LINE  10040  ON",
  // with doubled blanks.
  const std::string line = state_.moduleName + " ERROR " + logForm(state_.errorNumber) +
                           " AT LINE " + logForm(state_.errorLabel) + " ON " +
                           platform_.clock.dateText() + " AT " + platform_.clock.timeText() +
                           "\r\n";
  constexpr const char* kLogName = "VOSKELT.ERR";
  if (const ErrorNumber failed = platform_.files.appendLine(kLogName, line)) {
    fail(failed, fileFailure(kLogName, "cannot append to the error log", platform_.files));
  }
}

}  // namespace voskelt
