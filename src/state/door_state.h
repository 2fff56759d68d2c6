#pragma once

#include <string>

#include "output/color_slot.h"
#include "platform/error_numbers.h"
#include "platform/serial_channel.h"
#include "setup/caller_facts.h"
#include "state/line_label.h"

namespace voskelt {

// The one record of a run. Flags hold 0 or 1; texts are 8-bit strings kept
// exactly as read or built.
struct DoorState {
  explicit DoorState(SerialChannel& channel) : serialChannel(channel) {}

  std::string commandText;
  std::string doorName;
  std::string configPath;
  // Started as "voskelt --drop-file PATH DOOR-NAME": the PATH given.
  int dropFileForm = 0;
  std::string dropFilePath;
  std::string messageText;
  std::string pendingPrefix;
  std::string firstName;
  CallerFacts callerFacts;
  int localDisplay = 0;
  int ansiGraphics = 0;
  Palette palette;
  std::string portName;
  std::string recordPath;
  std::string hostConfigPath;
  int localMode = 0;
  std::string connectRate;
  std::string openingRate;
  int dteLocked = 0;
  int modemControlPort = 0;
  int modemStatusPort = 0;
  SerialChannel& serialChannel;
  int portOpen = 0;
  // 1 once a write has handed the caller's line a colour sequence.
  int lineColored = 0;
  // The host's line is COM1 now.
  int lineHandedOver = 0;
  std::string moduleName;
  int portErrorCount = 0;
  LineLabel currentLabel = 0;
  ErrorNumber errorNumber = error::kNone;
  LineLabel errorLabel = 0;
};

}  // namespace voskelt
