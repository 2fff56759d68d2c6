/*
 * Runs the setup steps in the order their shared state requires, from the drop file or the door's
 * configuration to the opened line. The caller's record supplies the facts that checkPortSetting
 * uses to choose local mode, and a local run stops before any step that touches the line. For a
 * remote caller the opening rate, where the host's rules apply, is read before the line rate is
 * chosen, and the line is opened last with both port name and rate settled.
 */
#include <array>

#include "setup/name_texts.h"
#include "state/door.h"

namespace voskelt {

namespace {

struct UartAddresses {
  std::string_view portName;
  int modemControl;
  int modemStatus;
};

// Modem control is base + 4, modem status base + 6. "Com1" and "Com2" have
// addresses here although the name test refuses them.
constexpr std::array<UartAddresses, 6> kUartAddresses = {{
    {"COM1", 0x3FC, 0x3FE},
    {"com1", 0x3FC, 0x3FE},
    {"Com1", 0x3FC, 0x3FE},
    {"COM2", 0x2FC, 0x2FE},
    {"com2", 0x2FC, 0x2FE},
    {"Com2", 0x2FC, 0x2FE},
}};

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& forms) {
  for (const std::string_view form : forms) {
    if (text == form) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 4> kAcceptedPorts = {"COM1", "com1", "COM2", "com2"};

}  // namespace

void Door::prepareRun() {
  const LabelScope scope(state_, label::kPrepareRun);
  state_.portOpen = 0;
  platform_.console.setUpMode(0);
  if (state_.dropFileForm == 1) {
    takeStandardOutputLine();
    findDropFile();
  } else {
    readDoorConfig();
  }
  readCallerRecord();
  buildPalette();
  normalizePortName();
  checkPortSetting();
  if (state_.localMode == 1) return;
  if (state_.callerFacts.hostRules) checkHostConfig();
  chooseLineRate();
  if (state_.dropFileForm == 1) takeHandedLine();
  openCallerLine();
}

void Door::normalizePortName() {
  std::string& name = state_.portName;
  // The table holds names without a colon, so "COM1:" has to become "COM1" before the lookup; a
  // name that matches no entry leaves both addresses as they were.
  name = normalizedPortName(name);
  for (const UartAddresses& entry : kUartAddresses) {
    if (name == entry.portName) {
      state_.modemControlPort = entry.modemControl;
      state_.modemStatusPort = entry.modemStatus;
    }
  }
}

void Door::checkPortSetting() {
  const LabelScope scope(state_, label::kCheckPortSetting);
  // Set before the local return, so that local runs have the record's rate too; chooseLineRate
  // adjusts it only for remote ones.
  state_.connectRate = state_.callerFacts.connectRate;
  if (state_.callerFacts.localLogin) {
    state_.localMode = 1;
    return;
  }
  state_.localMode = 0;

  std::string& name = state_.portName;
  if (name.size() < 4 || !isOneOf(std::string_view(name).substr(0, 4), kAcceptedPorts)) {
    if (!check_)
      platform_.console.printLine("Invalid Communications port [" + name + "] specified");
    reportToSysop({state_.configPath,
                   "the port name \"" + name +
                       "\" does not begin with COM1, com1, COM2 or com2; the run ends without a "
                       "log line (exit status 2)",
                   {}},
                  error::kNone, 0);
    outcome_.portRefused = true;
    shutDown();
  }
  // openCallerLine appends the rate directly to this name, so the colon separates them: "COM1:"
  // and "9600" begin the settings as "COM1:9600".
  if (name.back() != ':') name.push_back(':');
}

}  // namespace voskelt
