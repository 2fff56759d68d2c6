/*
 * Sends the two lines of the greeting piece by piece, then enters the exit sequence. The routines
 * it calls work on state_, so each step sets its label, and its text if it sends one, before the
 * call.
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
  // `text` is a copy, so moving it into messageText leaves firstName and doorName whole. `send`
  // picks the routine: sendLine for the last piece of each line, sendInline for the pieces before
  // it.
  const auto sendPiece = [this](LineLabel step, std::string text, void (Door::*send)()) {
    state_.currentLabel = step;
    state_.messageText = std::move(text);
    (this->*send)();
  };

  state_.currentLabel = 200;
  // Sent with an empty text, ahead of the first words and the first colour.
  state_.pendingPrefix.assign(1, kFormFeed);
  state_.messageText.clear();
  sendInline();
  selectColor(ColorSlot::Green);
  sendPiece(210, "Please wait, ", &Door::sendInline);
  select(220, ColorSlot::White);
  sendPiece(230, state_.firstName, &Door::sendInline);
  select(240, ColorSlot::Green);
  sendPiece(250, ", while the ", &Door::sendInline);
  select(260, ColorSlot::Yellow);
  sendPiece(270, state_.doorName, &Door::sendInline);
  select(275, ColorSlot::Magenta);
  sendPiece(277, " Door ", &Door::sendInline);
  select(280, ColorSlot::Green);
  sendPiece(290, "is loaded", &Door::sendLine);
  select(300, ColorSlot::Cyan);
  sendPiece(310, "(Approx:", &Door::sendInline);
  select(320, ColorSlot::Red);
  sendPiece(330, " 15 - 45 ", &Door::sendInline);
  select(340, ColorSlot::Cyan);
  sendPiece(350, "seconds) . . . .", &Door::sendLine);
  state_.currentLabel = 360;
  // The greeting is the run's last step, so the exit sequence can return
  // through it to `run` rather than unwind: a typical run throws nothing.
  runExitSequence();
}

}  // namespace voskelt
