/*
 * Gathers what is known of a failure into a diagnosis and turns it into one line for the sysop.
 * The failure helpers take the reason from the file system, file or channel at the moment they are
 * called. The line then goes to the diagnostics, or into the check's record when the run is a
 * check. Commands that could not be started and writes let pass take the same road.
 */
#include "setup/name_texts.h"
#include "state/door.h"

namespace voskelt {

Door::Diagnosis Door::fileFailure(const std::string& path, std::string doing,
                                  const FileSystem& files) {
  return {path, std::move(doing), files.failureReason()};
}

Door::Diagnosis Door::readFailure(const std::string& path, std::string doing,
                                  const TextFile& file) {
  return {path, std::move(doing), file.failureReason()};
}

Door::Diagnosis Door::lineFailure(std::string doing) const {
  const std::string port = shownPortName(state_.portName);
  const std::string device = state_.serialChannel.device();
  // With a device D and a port P the subject is "D (P)"; without a device it is the port alone.
  std::string subject = device.empty() ? port : device + " (" + port + ")";
  return {std::move(subject), std::move(doing), state_.serialChannel.failureReason()};
}

void Door::reportToSysop(const Diagnosis& diagnosis, ErrorNumber number, LineLabel label) {
  // The check's report strips this same prefix, so the two must stay alike.
  std::string line = "voskelt: ";
  if (!diagnosis.subject.empty()) line += diagnosis.subject + ": ";
  line += diagnosis.doing;
  if (!diagnosis.reason.empty()) line += ": " + diagnosis.reason;
  // Every failure of a door started with its drop file names the file.
  const std::string& dropFile = state_.recordPath.empty() ? state_.dropFilePath : state_.recordPath;
  // Left out where the subject is already the drop file or the path given at the start, so that
  // the line does not name it twice.
  if (state_.dropFileForm == 1 && !dropFile.empty() && diagnosis.subject != dropFile &&
      diagnosis.subject != state_.dropFilePath) {
    line += "; the door's drop file: " + dropFile;
  }
  if (number != error::kNone) {
    line += " (error " + std::to_string(number) + " in line " + std::to_string(label) + ")";
  }
  // voskelt --check tells the line in its report instead.
  if (check_) {
    check_->sysopLines.push_back(shownSafely(line));
    return;
  }
  platform_.diagnostics.report(shownSafely(line));
}

void Door::reportCommandNotStarted(std::string_view command, std::string_view reason) {
  // With kNone the line ends without an error number and label.
  reportToSysop({std::string(command), "cannot start the door's command", std::string(reason)},
                error::kNone, label::kShutDown);
}

void Door::reportPassedWrites() {
  // The tenth failed write is the trap's to report.
  const int count = state_.portErrorCount;
  // The flag keeps a second entry into the exit sequence from repeating the line.
  if (outcome_.passedWritesReported || count == 0 || count > kPassedWriteFailures) return;
  outcome_.passedWritesReported = true;
  Diagnosis summary = passedWrite_;
  // Subject and reason stay those of the last failed write, so a count of 3 reads "3 failed writes
  // to the caller's line were let pass; the last: " and then its reason.
  summary.doing = std::to_string(count) +
                  (count == 1 ? " failed write to the caller's line was let pass"
                              : " failed writes to the caller's line were let pass") +
                  "; the last";
  reportToSysop(summary, error::kDeviceIo, passedWriteLabel_);
}

}  // namespace voskelt
