#pragma once

#include "state/door.h"

namespace voskelt {

// Drives single routines of a door, for the tests of one routine at a time.
class DoorProbe {
 public:
  explicit DoorProbe(Door& door) : door_(door) {}

  DoorState& state() { return door_.state_; }
  void buildPalette() { door_.buildPalette(); }
  void selectColor(ColorSlot slot) { door_.selectColor(slot); }
  void sendLine() { door_.sendLine(); }
  void sendInline() { door_.sendInline(); }
  void showNotice() { door_.showNotice(); }
  void prepareRun() { door_.prepareRun(); }

  // Runs `routine`; true when it went into the exit sequence instead of
  // returning.
  template <typename Routine>
  bool endsRun(Routine routine) {
    try {
      routine();
    } catch (const Door::RunEnded&) {
      return true;
    }
    return false;
  }

 private:
  Door& door_;
};

}  // namespace voskelt
