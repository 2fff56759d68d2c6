#include "state/door.h"

// The exit sequence is the one end of every run. Its roads in:
//
//   road                 from               enters by         exit status
//   end of the greeting  sendGreeting       runExitSequence   0
//   error trap           handleError        shutDown          1
//   refused port         checkPortSetting   shutDown          2
//   lost carrier         checkCarrier       shutDown          3
//
// shutDown unwinds to `run`; the greeting, the run's last step, returns
// instead, so a typical run throws nothing. Any road with an error pending
// ends with 1, and a carrier found lost at the end turns 0 or 2 into 3.

namespace voskelt {

void Door::shutDown() {
  runExitSequence();
  throw RunEnded{};
}

// A failure inside the sequence sends the run through the trap and back in
// here; each step runs at most once, so the second entry finishes the steps
// left and the run ends.
void Door::runExitSequence() {
  // Every step, whichever road came in.
  state_.currentLabel = label::kShutDown;
  outcome_.trapReporting = false;
  reportPassedWrites();

  // A run adds one line at most: the step is marked done before it is
  // tried, so neither a log that cannot be written nor a failure after the
  // line (the close) leads to another attempt.
  if (state_.errorNumber != error::kNone && !outcome_.errorLogged) {
    outcome_.errorLogged = true;
    appendErrorLog();
  }

  // The command after the door would otherwise start in the last colour
  // the door sent; a caller who has gone gets no command, nor this.
  if (!outcome_.lineColorsEnded) {
    outcome_.lineColorsEnded = true;
    if (after_ == AfterRun::Command && state_.portOpen == 1 && state_.lineColored == 1 &&
        !outcome_.carrierFoundLost) {
      endLineColors();
    }
  }

  if (!outcome_.channelClosed) {
    outcome_.channelClosed = true;
    const ErrorNumber failed = state_.serialChannel.close();
    // From here on notices can only reach the local console.
    state_.portOpen = 0;
    if (failed != error::kNone) fail(failed, lineFailure("cannot close the caller's line"));
  }

  if (!outcome_.dtrRaised) {
    outcome_.dtrRaised = true;
    if (state_.modemControlPort != 0) {
      const std::uint8_t control = platform_.modem.readPortByte(state_.modemControlPort);
      platform_.modem.writePortByte(state_.modemControlPort, control | modem::kDtr);
    }
  }

  if (!outcome_.carrierChecked) {
    outcome_.carrierChecked = true;
    if (state_.localMode == 0 && state_.modemStatusPort != 0 && carrierLost() == 1) {
      outcome_.carrierFoundLost = true;
      selectColor(ColorSlot::Red);
      platform_.console.printLine("Carrier Lost...... Returning to PCBoard");
      selectColor(ColorSlot::Yellow);
    }
  }
}

// Under the exit sequence's label: a failed write here is reported at once,
// not counted with the send routines' writes, and the run goes on to the
// close.
void Door::endLineColors() {
  checkCarrier();
  if (const ErrorNumber failed = state_.serialChannel.write(kAnsiOwnColors)) {
    fail(failed, lineFailure("cannot reset the colours on the caller's line"));
  }
}

}  // namespace voskelt
