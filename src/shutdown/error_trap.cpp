#include <utility>

#include "shutdown/number_forms.h"
#include "state/caller_notices.h"
#include "state/door.h"

namespace voskelt {

void Door::raise(ErrorNumber number, Diagnosis diagnosis) {
  // A failure while the trap shows its notices (a notice that cannot be
  // written) leaves the reported error standing; the trap goes on.
  if (outcome_.trapReporting) return;
  state_.errorNumber = number;
  state_.errorLabel = state_.currentLabel;
  diagnosis_ = std::move(diagnosis);
  handleError();
}

void Door::fail(ErrorNumber number, Diagnosis diagnosis) {
  raise(number, std::move(diagnosis));
  // A backstop: the trap ends the run for every failure but a counted write
  // or one raised while it reports, and no caller of `fail` runs under a
  // send's label or inside the notices, so the run never comes back here.
  shutDown();
}

void Door::handleError() {
  const LabelScope scope(state_, label::kHandleError);
  const bool sendFailure =
      state_.errorNumber == error::kDeviceIo &&
      (state_.errorLabel == label::kSendLine || state_.errorLabel == label::kSendInline);
  if (sendFailure) {
    ++state_.portErrorCount;
    if (state_.portErrorCount <= kPassedWriteFailures) {
      passedWrite_ = diagnosis_;
      passedWriteLabel_ = state_.errorLabel;
      return;
    }
    diagnosis_.doing += " (the tenth failed write of the run)";
  }
  const std::optional<std::string_view> words = noticeWordsOf(state_.errorNumber);
  if (words && (state_.errorNumber != error::kDeviceIo || sendFailure)) {
    state_.messageText = *words;
  }

  // Before the notices, which a lost carrier can cut short.
  reportToSysop(diagnosis_, state_.errorNumber, state_.errorLabel);
  outcome_.trapReporting = true;
  showNotice();
  state_.messageText = "Please notify SYSOP: Pgm failure in " + state_.moduleName;
  showNotice();
  state_.messageText =
      "Error " + noticeForm(state_.errorNumber) + " in line " + noticeForm(state_.errorLabel);
  showNotice();

  shutDown();
}

}  // namespace voskelt
