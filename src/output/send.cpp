#include <algorithm>

#include "state/door.h"

namespace voskelt {

namespace {
constexpr std::string_view kLineEnd = "\r\n";

// Whether the prefix about to go out is one of the palette's colour
// sequences (not the greeting's form feed): a command after the door would
// start in that colour unless the exit ends it.
void noteLineColor(DoorState& state) {
  const Palette& palette = state.palette;
  if (!state.pendingPrefix.empty() &&
      std::find(palette.begin(), palette.end(), state.pendingPrefix) != palette.end()) {
    state.lineColored = 1;
  }
}
}  // namespace

// A failed write that the trap lets pass is skipped, and the send goes on
// with its resets.
void Door::sendLine() {
  const LabelScope scope(state_, label::kSendLine);
  if (state_.localMode == 0) {
    checkCarrier();
    noteLineColor(state_);
    std::string line = state_.pendingPrefix;
    line.append(state_.messageText).append(kLineEnd);
    if (const ErrorNumber failed = state_.serialChannel.writeLine(line)) {
      raise(failed, lineFailure("cannot write to the caller's line"));
    }
  }
  if (state_.localDisplay == 1 || state_.localMode == 1) {
    platform_.console.printLine(state_.messageText);
  }
  state_.messageText.clear();
  selectColor(ColorSlot::Yellow);
  state_.pendingPrefix.clear();
}

void Door::sendInline() {
  const LabelScope scope(state_, label::kSendInline);
  if (state_.localMode == 0) {
    checkCarrier();
    noteLineColor(state_);
    const std::string text = state_.pendingPrefix + state_.messageText;
    if (const ErrorNumber failed = state_.serialChannel.write(text)) {
      raise(failed, lineFailure("cannot write to the caller's line"));
    }
  }
  if (state_.localDisplay == 1 || state_.localMode == 1) {
    platform_.console.print(state_.messageText);
  }
  state_.messageText.clear();
  state_.pendingPrefix.clear();
  selectColor(ColorSlot::Yellow);
}

void Door::showNotice() {
  const LabelScope scope(state_, label::kShowNotice);
  if (state_.portOpen != 1) {
    platform_.console.printLine(state_.messageText);
    return;
  }
  sendLine();
}

}  // namespace voskelt
