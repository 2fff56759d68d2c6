/*
 * Sends the caller the coloured waiting message piece by piece, then runs the exit sequence. Each
 * step stores its label before calling the method that does the work, and the text travels through
 * `messageText`, because the send methods take no arguments. Colour and text alternate, so a new
 * piece needs its colour chosen ahead of it.
 */
#include "state/door.h"

namespace voskelt {

namespace {
constexpr char kFormFeed = 12;
}

void Door::sendGreeting() {
  const auto select = [this](LineLabel step, ColorSlot slot) {
    state_.currentLabel = step;
    selectColor(slot);
  };
  const auto sendPiece = [this](LineLabel step, std::string text, void (Door::*send)()) {
    state_.currentLabel = step;
    // The move empties only the lambda's own copy, so `callerFacts.firstName` and `doorName` stay
    // whole in the state.
    state_.messageText = std::move(text);
    (this->*send)();
  };

  state_.currentLabel = label::kGreetingFormFeed;
  state_.pendingPrefix.assign(1, kFormFeed);
  state_.messageText.clear();
  sendInline();
  // This colour has no label of its own: the numbers go from 200 for the form feed straight to 210
  // for the text.
  selectColor(ColorSlot::Green);
  sendPiece(label::kPleaseWait, "Please wait, ", &Door::sendInline);
  select(label::kFirstNameColour, ColorSlot::White);
  sendPiece(label::kFirstName, state_.callerFacts.firstName, &Door::sendInline);
  select(label::kWhileTheColour, ColorSlot::Green);
  sendPiece(label::kWhileThe, ", while the ", &Door::sendInline);
  select(label::kDoorNameColour, ColorSlot::Yellow);
  sendPiece(label::kDoorName, state_.doorName, &Door::sendInline);
  select(label::kDoorWordColour, ColorSlot::Magenta);
  sendPiece(label::kDoorWord, " Door ", &Door::sendInline);
  select(label::kIsLoadedColour, ColorSlot::Green);
  sendPiece(label::kIsLoaded, "is loaded", &Door::sendLine);
  select(label::kApproxColour, ColorSlot::Cyan);
  sendPiece(label::kApprox, "(Approx:", &Door::sendInline);
  select(label::kTimeColour, ColorSlot::Red);
  sendPiece(label::kTime, " 15 - 45 ", &Door::sendInline);
  select(label::kSecondsColour, ColorSlot::Cyan);
  sendPiece(label::kSeconds, "seconds) . . . .", &Door::sendLine);
  state_.currentLabel = label::kGreetingExit;
  // The greeting is the run's last step, so the exit sequence can return
  // through it to `run` rather than unwind: a typical run throws nothing.
  runExitSequence();
}

}  // namespace voskelt
