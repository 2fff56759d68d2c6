#include "state/door.h"

namespace voskelt {

namespace {
// 127 itself (carrier detect clear, every lower bit set) counts as present.
constexpr int kCarrierThreshold = 127;
}  // namespace

int Door::carrierLost() {
  return platform_.modem.readPortByte(state_.modemStatusPort) < kCarrierThreshold ? 1 : 0;
}

// Without a status address there is no register to read, so the write goes
// ahead.
void Door::checkCarrier() {
  const LabelScope scope(state_, label::kCheckCarrier);
  if (state_.modemStatusPort == 0 || carrierLost() == 0) return;
  outcome_.carrierFoundLost = true;
  shutDown();
}

}  // namespace voskelt
