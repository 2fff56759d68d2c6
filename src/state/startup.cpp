#include "setup/name_texts.h"
#include "state/door.h"

namespace voskelt {

Door::Door(const Platform& platform) : platform_(platform), state_(platform.serial) {}

int Door::run(std::string_view commandText, AfterRun after) {
  after_ = after;
  try {
    startUp(commandText);
  } catch (const RunEnded&) {
    // Every road ends here, after the exit sequence.
  }
  return exitStatus();
}

int Door::runWithDropFile(std::string_view path, std::string_view doorName, AfterRun after) {
  after_ = after;
  try {
    startUpWithDropFile(path, doorName);
  } catch (const RunEnded&) {
    // As in `run`.
  }
  return exitStatus();
}

int Door::exitStatus() const {
  if (state_.errorNumber > 0) return exit_status::kErrorLogged;
  if (outcome_.carrierFoundLost) return exit_status::kCarrierLost;
  if (outcome_.portRefused) return exit_status::kPortRefused;
  return exit_status::kNormal;
}

void Door::startUp(std::string_view commandText) {
  // The trap is armed from the first step: every failure goes through
  // `raise`, which always hands it to `handleError`.
  state_.currentLabel = label::kStartUp;
  platform_.console.setUpRows(1, 23);
  state_.commandText = commandText;
  commandTextPass();
  splitCommandLine();
  prepareRun();
  sendGreeting();
}

void Door::startUpWithDropFile(std::string_view path, std::string_view doorName) {
  state_.currentLabel = label::kStartUp;
  platform_.console.setUpRows(1, 23);
  state_.dropFileForm = 1;
  state_.dropFilePath = path;
  state_.doorName = trimTrailingBlanks(doorName);
  prepareRun();
  sendGreeting();
}

// Linux paths are case-sensitive, so the pass only trims blanks.
void Door::commandTextPass() {
  std::string& text = state_.commandText;
  const std::size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? std::string{}
                                    : trimTrailingBlanks(std::string_view(text).substr(first));
}

void Door::splitCommandLine() {
  std::string& text = state_.commandText;
  // A separator in the first place never starts the door name.
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) {
    text.front() = ' ';
    commandTextPass();
  }
  if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
    state_.doorName = text.substr(slash + 1);
    text.replace(slash, text.size() - slash, text.size() - slash, ' ');
  }
  commandTextPass();
  state_.configPath = text;
}

}  // namespace voskelt
