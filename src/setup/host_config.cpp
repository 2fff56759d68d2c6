#include <array>

#include "state/caller_notices.h"
#include "state/door.h"

namespace voskelt {

namespace {
constexpr int kDiscardedLines = 42;
constexpr int kPortLine = 44;
// Enough of a wrong port line for the sysop to know it again.
constexpr std::size_t kPortLineShown = 20;
constexpr std::array<std::string_view, 3> kPortLineForms = {"COM1", "COM2", "NONE"};

// Only the first four characters count, and case matters: "COM1:" passes, "com1" and "COM3" do
// not.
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
  const std::string& path = state_.hostConfigPath;
  std::unique_ptr<TextFile> file;
  if (const ErrorNumber failed = platform_.files.openText(path, file)) {
    fail(failed, fileFailure(path, "cannot open the host configuration", platform_.files));
  }
  const auto readFailed = [&](ErrorNumber failed, int lineNumber) {
    fail(failed,
         readFailure(
             path, "cannot read line " + std::to_string(lineNumber) + " of the host configuration",
             *file));
  };
  std::string line;
  if (const ErrorNumber failed = file->readItem(line)) readFailed(failed, 1);
  for (int i = 0; i < kDiscardedLines; ++i) {
    if (const ErrorNumber failed = file->readLine(line)) readFailed(failed, i + 2);
  }
  if (const ErrorNumber failed = file->readLine(line)) readFailed(failed, kPortLine);

  if (!portLineInStep(line)) {
    for (const std::string_view notice : kHostConfigNotices) {
      state_.messageText = notice;
      showNotice();
    }
    file.reset();
    fail(error::kDoorInoperable, {path,
                                  "line " + std::to_string(kPortLine) + " begins \"" +
                                      line.substr(0, kPortLineShown) + "\", not COM1, COM2 or NONE",
                                  "the file is not laid out as the door expects"});
  }

  if (const ErrorNumber failed = file->readLine(state_.openingRate))
    readFailed(failed, kPortLine + 1);
}

}  // namespace voskelt
