/*
 * Colours change on the console at once, but reach the caller only ahead of the next send's text.
 */
#include "state/door.h"

namespace voskelt {

void Door::buildPalette() {
  constexpr char kEscape = 27;
  for (std::size_t i = 0; i < kColorSlotCount; ++i) {
    state_.palette[i] =
        state_.ansiGraphics == 1 ? kEscape + std::string(kColorSlots[i].ansiTail) : std::string{};
  }
}

void Door::selectColor(ColorSlot slot) {
  const LabelScope scope(state_, label::kCheckCarrier);
  platform_.console.setColor(kColorSlots[slotIndex(slot)].localForeground, 0);
  // Replaces any unsent prefix, so only the last colour chosen goes out.
  state_.pendingPrefix = state_.palette[slotIndex(slot)];
}

}  // namespace voskelt
