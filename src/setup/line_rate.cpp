#include <array>

#include "platform/line_texts.h"
#include "state/door.h"

namespace voskelt {

namespace {

struct RateExpansion {
  std::string_view shortForm;
  std::string_view rate;
};

// A 1988 record holds the rate in four characters; some newer hosts write
// the same four digits and a NUL.
constexpr std::array<RateExpansion, 3> kRateExpansions = {{
    {"1440", "14400"},
    {"1920", "19200"},
    {"3840", "38400"},
}};

}  // namespace

void Door::chooseLineRate() {
  for (const RateExpansion& expansion : kRateExpansions) {
    if (state_.connectRate == expansion.shortForm) {
      state_.connectRate = expansion.rate;
      break;
    }
  }
  // The host's /DTE switch and PCBOARD.DAT's opening rate are the 1988 host's.
  if (!state_.callerFacts.hostRules) return;
  // The record's four characters, or the rate they expand to: its leading
  // number, 0 when there is none.
  const std::uint32_t callerRate = parseRate(state_.connectRate, RateEnd::AnyText).value_or(0);

  constexpr std::string_view kHostVariable = "PCB=";
  for (int index = 1;; ++index) {
    const std::string entry = platform_.environment.environmentEntry(index);
    if (entry.empty()) break;
    if (entry.compare(0, kHostVariable.size(), kHostVariable) == 0) {
      state_.dteLocked = entry.find("/DTE", kHostVariable.size()) != std::string::npos ? 1 : 0;
    }
  }

  if (state_.dteLocked == 1) {
    if (state_.callerFacts.hostRateUnderDte) {
      state_.connectRate = state_.openingRate;
    }
  } else if (state_.openingRate == "19200") {
    state_.connectRate = "19200";
  } else if (state_.openingRate == "9600" && callerRate > 9600) {
    state_.connectRate = "9600";
  }
}

void Door::openCallerLine() {
  const std::string settings = state_.portName + state_.connectRate + ",N,8,1,CS,DS";
  constexpr int kBufferLength = 255;
  if (const ErrorNumber failed = state_.serialChannel.open(settings, kBufferLength)) {
    fail(failed, lineFailure("cannot open the caller's line"));
  }
  state_.portOpen = 1;
}

}  // namespace voskelt
