#include "state/door.h"

namespace voskelt {

void Door::goToExit() {
  finishRun();
  throw RunEnded{};
}

void Door::finishRun() {
  state_.currentLabel = label::kExitEntry;
  runExitSequence();
}

void Door::shutDown() {
  runExitSequence();
  throw RunEnded{};
}

// A failure inside the sequence sends the run through the trap and back in
// here; each step runs at most once, so the second entry finishes the steps
// left and the run ends.
void Door::runExitSequence() {
  state_.currentLabel = label::kShutDown;
  trapReporting_ = false;

  logPendingError();

  if (!exit_.channelClosed) {
    exit_.channelClosed = true;
    const ErrorNumber failed = state_.serialChannel.close();
    // From here on notices can only reach the local console.
    state_.portOpen = 0;
    if (failed != error::kNone) fail(failed);
  }

  if (!exit_.dtrRaised) {
    exit_.dtrRaised = true;
    if (state_.modemControlPort != 0) {
      const std::uint8_t control = platform_.modem.readPortByte(state_.modemControlPort);
      platform_.modem.writePortByte(state_.modemControlPort, control | modem::kDtr);
    }
  }

  if (!exit_.carrierChecked) {
    exit_.carrierChecked = true;
    if (state_.localMode == 0 && state_.modemStatusPort != 0 && carrierLost() == 1) {
      carrierFoundLost_ = true;
      selectColor(ColorSlot::Red);
      platform_.console.printLine("Carrier Lost...... Returning to PCBoard");
      selectColor(ColorSlot::Yellow);
    }
  }
}

void Door::logPendingError() {
  // A run adds one line at most: the step is marked done before it is
  // tried, so neither a log that cannot be written nor a failure after the
  // line (the close) leads to another attempt.
  if (state_.errorNumber == error::kNone || exit_.errorLogged) return;
  exit_.errorLogged = true;
  appendErrorLog();
}

}  // namespace voskelt
