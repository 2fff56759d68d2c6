#include "state/door.h"

namespace voskelt {

void Door::readDoorConfig() {
  std::unique_ptr<TextFile> file;
  if (const ErrorNumber failed = platform_.files.openText(state_.configPath, file)) fail(failed);

  std::string recordPathAsRead;
  std::string discarded;
  for (std::string* item : {&state_.portName, &recordPathAsRead, &discarded}) {
    if (const ErrorNumber failed = file->readItem(*item)) fail(failed);
  }

  // The host configuration lies beside the caller file, with "DAT" in place
  // of the last three characters of the path as read, trailing blanks and all.
  constexpr std::string_view kHostConfigTail = "DAT";
  if (recordPathAsRead.size() < kHostConfigTail.size()) fail(error::kIllegalFunctionCall);
  state_.hostConfigPath = recordPathAsRead;
  state_.hostConfigPath.replace(recordPathAsRead.size() - kHostConfigTail.size(),
                                kHostConfigTail.size(), kHostConfigTail);
  file.reset();

  state_.recordPath = trimTrailingBlanks(recordPathAsRead);
}

void Door::readCallerRecord() {
  Record bytes{};
  if (const ErrorNumber failed = platform_.files.readFirstRecord(state_.recordPath, bytes)) {
    fail(failed);
  }
  state_.callerRecord = CallerRecord::fromBytes(bytes);
  const CallerRecord& record = state_.callerRecord;
  state_.localDisplay = record.field(caller_field::kLocalDisplay) == "-1" ? 1 : 0;
  state_.ansiGraphics = record.field(caller_field::kAnsiGraphics) == "-1" ? 1 : 0;
  state_.firstName = trimTrailingBlanks(record.field(caller_field::kFirstName));
}

}  // namespace voskelt
