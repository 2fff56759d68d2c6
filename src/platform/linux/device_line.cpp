/*
 * Runs a serial tty over one descriptor: settings go to the kernel calls, bytes to the bounded
 * writer, queue and modem line questions to the driver. Only release() closes the descriptor, so a
 * shared copy needs its own release.
 */
#include "platform/linux/device_line.h"

#include <cerrno>
#include <cstring>

#include "platform/linux/bounded_write.h"
#include "platform/linux/kernel_tty.h"

namespace voskelt {

namespace {

ErrorNumber settingsFailure(int errorCode) {
  return errorCode == EINVAL ? error::kIllegalFunctionCall : error::kDeviceUnavailable;
}

}  // namespace

LineOutput ttyOutput(TtyDriver& driver, int fd, int& queued) {
  queued = 0;
  if (const int failure = driver.queuedOutput(fd, queued); failure != 0) {
    // A descriptor with no output queue to ask about counts as sent; any other failure, such as
    // EIO after a hang-up, means the line has gone.
    return failure == ENOTTY || failure == EINVAL ? LineOutput::Sent : LineOutput::Gone;
  }
  if (queued > 0) return LineOutput::Pending;
  // The queue can be empty while the UART still shifts out its last bytes;
  // drivers without the line status (ptys) refuse the ioctl.
  bool empty = true;
  if (driver.transmitterEmpty(fd, empty) == 0 && !empty) return LineOutput::Pending;
  return LineOutput::Sent;
}

LineFailure setUpTty(int fd, std::uint32_t bitsPerSecond) {
  const int failure = kernel::setRawLine(fd, bitsPerSecond);
  if (failure == 0) return {};
  if (failure == ENOTTY) return {error::kDeviceUnavailable, "not a serial line"};
  return {settingsFailure(failure),
          std::string("the line settings were refused: ") + std::strerror(failure)};
}

LineFailure DeviceLine::setUp(std::uint32_t bitsPerSecond) { return setUpTty(fd_, bitsPerSecond); }

LineFailure DeviceLine::write(std::string_view text) {
  // With blocking false no alarm is armed; passing the driver lets a shrinking queue count as
  // progress, so a slow line is not taken for a stalled one.
  const bounded::Outcome outcome = bounded::writeAll({fd_, ::write, false, &driver_}, text);
  if (outcome.written == bounded::Written::All) return {};
  // The failure is 0 after a stall or a hang-up, an errno value only when a write call failed.
  return writeFailure(outcome.failure);
}

LineOutput DeviceLine::output(int& queued) { return ttyOutput(driver_, fd_, queued); }

void DeviceLine::release() { driver_.close(fd_); }

std::unique_ptr<LineKind> DeviceLine::share() const {
  int copy = -1;
  // The copy has its own descriptor but the same driver, which must outlive both.
  if (driver_.duplicate(fd_, copy) != 0) return nullptr;
  return std::make_unique<DeviceLine>(driver_, copy);
}

void DeviceLine::keepDtrOnClose() { static_cast<void>(kernel::keepDtrOnClose(fd_)); }

}  // namespace voskelt
