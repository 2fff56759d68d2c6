#include "platform/linux/serial_channel.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/line_texts.h"
#include "platform/linux/bounded_write.h"
#include "platform/linux/line_opening.h"
#include "platform/linux/port_mapping.h"

namespace voskelt {

namespace {

constexpr std::chrono::milliseconds kDrainPollInterval{10};

std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The rate is the text between ":" and the first ",".
std::optional<std::uint32_t> settingsRate(std::string_view settings) {
  const std::size_t colon = settings.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view text = settings.substr(colon + 1);
  return parseRate(trimBlanks(text.substr(0, text.find(','))), RateEnd::TextEnd);
}

ErrorNumber openFailure(int errorCode) {
  return errorCode == EACCES || errorCode == EPERM ? error::kPermissionDenied
                                                   : error::kDeviceUnavailable;
}

}  // namespace

LinuxSerialChannel::~LinuxSerialChannel() {
  if (line_) static_cast<void>(LinuxSerialChannel::close());
}

ErrorNumber LinuxSerialChannel::failed(ErrorNumber number, std::string reason) {
  failureReason_ = std::move(reason);
  return number;
}

ErrorNumber LinuxSerialChannel::failed(LineFailure failure) {
  return failed(failure.number, std::move(failure.reason));
}

// Of the settings text only the port and the rate vary. The door always asks
// for ",N,8,1,CS,DS": 8N1 is what setRawLine sets, and CS and DS without a
// time wait for neither CTS nor DSR, so the line has no hardware flow
// control. The buffer length would size a buffer of the channel's own; writes
// go straight to the kernel's queue, so there is none.
ErrorNumber LinuxSerialChannel::open(std::string_view settings, int /*bufferLength*/) {
  // The door opens its line once; a second open would leak the first.
  if (line_) return failed(error::kIllegalFunctionCall, "the line is open already");
  const std::string_view portName = settings.substr(0, settings.find(':'));
  const std::optional<std::string> device = mapping_.portDevicePath(portName);
  if (!device) return failed(error::kDeviceUnavailable, "the port name maps to no device");
  const int handed = mapping_.handedDescriptor(standardOutput_);
  device_ = *device != kStandardOutputDevice ? *device
            : handed == standardOutput_      ? "standard output"
                                             : "descriptor " + std::to_string(handed);
  const std::optional<std::uint32_t> rate = settingsRate(settings);
  if (!rate) return failed(error::kIllegalFunctionCall, "the line rate is not a positive number");

  int failure = 0;
  std::unique_ptr<LineKind> line = openLineKind(*device, driver_, handed, failure);
  if (!line) return failed(openFailure(failure), std::strerror(failure));
  if (LineFailure setUp = line->setUp(*rate); setUp.number != error::kNone) {
    line->release();
    return failed(std::move(setUp));
  }
  line_ = std::move(line);
  lineNumber_ = comPortNumber(portName);
  return error::kNone;
}

ErrorNumber LinuxSerialChannel::write(std::string_view text) {
  if (!line_) return failed(error::kDeviceIo, "the line is not open");
  if (LineFailure written = line_->write(text); written.number != error::kNone) {
    return failed(std::move(written));
  }
  return error::kNone;
}

// The door ends its lines with CR LF itself, so the channel's own line end
// is empty.
ErrorNumber LinuxSerialChannel::writeLine(std::string_view text) { return write(text); }

ErrorNumber LinuxSerialChannel::close() {
  if (!line_) return error::kNone;
  line_->push();
  const ErrorNumber drained = drain();
  line_->release();
  line_.reset();
  lineNumber_.reset();
  if (drained != error::kNone)
    return failed(drained, "the line sent none of its last bytes for about two seconds");
  return error::kNone;
}

// tcdrain can wait forever on a stuck line; this gives up once the queue
// has not gone down for the stall limit. The clock is first read when
// output is found pending; a line that has sent everything (a
// pseudo-terminal always has) is closed without a clock read or a sleep.
ErrorNumber LinuxSerialChannel::drain() const {
  std::optional<bounded::StallWatch> stall;
  for (;;) {
    int queued = 0;
    switch (line_->output(queued)) {
      // After a hang-up there is no one left to drain to; the carrier watch,
      // not the close, tells the sysop that the caller has gone.
      case LineOutput::Sent:
      case LineOutput::Gone:
        return error::kNone;
      case LineOutput::Pending:
        break;
    }
    if (!stall) {
      stall.emplace(queued);
    } else if (!stall->moving(queued)) {
      return error::kDeviceIo;
    }
    std::this_thread::sleep_for(kDrainPollInterval);
  }
}

// Two nodes of one device (a pseudo-terminal's slave opened twice, a tty under
// another name) share its device number; two descriptors of one pipe or
// socket its inode.
bool LinuxSerialChannel::isOpenOn(int fd) const {
  struct stat line {};
  struct stat other {};
  if (!line_ || ::fstat(line_->descriptor(), &line) != 0 || ::fstat(fd, &other) != 0) return false;
  if (S_ISCHR(line.st_mode) || S_ISCHR(other.st_mode)) {
    return S_ISCHR(line.st_mode) && S_ISCHR(other.st_mode) && line.st_rdev == other.st_rdev;
  }
  return line.st_dev == other.st_dev && line.st_ino == other.st_ino;
}

std::unique_ptr<LineKind> LinuxSerialChannel::shareLine(int number) const {
  if (!line_ || lineNumber_ != number) return nullptr;
  return line_->share();
}

bool LinuxSerialChannel::callerSees(int fd) const {
  if (!line_) return false;
  return isOpenOn(fd) || (mapping_.standardOutputReachesTheCaller() && fd == standardOutput_);
}

}  // namespace voskelt
