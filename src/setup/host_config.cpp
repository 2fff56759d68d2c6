#include <array>

#include "state/door.h"

namespace voskelt {

namespace {
constexpr int kDiscardedLines = 42;
constexpr std::array<std::string_view, 3> kPortLineForms = {"COM1", "COM2", "NONE"};

bool portLineInStep(std::string_view line) {
  if (line.size() < 4) return false;
  for (const std::string_view form : kPortLineForms) {
    if (line.substr(0, 4) == form) return true;
  }
  return false;
}
}  // namespace

// Only tells whether PCBOARD.DAT has the layout the door expects: line 44
// names a port, line 45 is the host's opening rate.
void Door::checkHostConfig() {
  std::unique_ptr<TextFile> file;
  if (const ErrorNumber failed = platform_.files.openText(state_.hostConfigPath, file)) {
    fail(failed);
  }
  std::string line;
  if (const ErrorNumber failed = file->readItem(line)) fail(failed);
  for (int i = 0; i < kDiscardedLines; ++i) {
    if (const ErrorNumber failed = file->readLine(line)) fail(failed);
  }
  if (const ErrorNumber failed = file->readLine(line)) fail(failed);

  if (!portLineInStep(line)) {
    state_.messageText = "Out of Sync in PCBOARD.DAT";
    showNotice();
    state_.messageText = "Door inoperable NOTIFY SYSOP";
    showNotice();
    file.reset();
    fail(error::kDoorInoperable);
  }

  if (const ErrorNumber failed = file->readLine(state_.openingRate)) fail(failed);
}

}  // namespace voskelt
