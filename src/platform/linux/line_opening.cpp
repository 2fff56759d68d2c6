/*
 * Chooses the kind of line from the device name and, for standard output, from what the descriptor
 * is.
 */
#include "platform/linux/line_opening.h"

#include <sys/stat.h>

#include "platform/linux/device_line.h"
#include "platform/linux/handed_socket_line.h"
#include "platform/linux/handed_stream_line.h"
#include "platform/linux/port_mapping.h"

namespace voskelt {

std::unique_ptr<LineKind> openLineKind(const std::string& device, TtyDriver& driver,
                                       int standardOutput, int& failure) {
  failure = 0;
  if (device == kStandardOutputDevice) {
    struct stat info {};
    // When fstat fails, the descriptor is treated as a stream, and `failure` stays 0.
    if (::fstat(standardOutput, &info) == 0 && S_ISSOCK(info.st_mode)) {
      return std::make_unique<HandedSocketLine>(standardOutput, Owner::Host);
    }
    return std::make_unique<HandedStreamLine>(driver, standardOutput);
  }
  // Only this path opens anything, so only here can the result be null.
  int fd = -1;
  failure = driver.open(device.c_str(), fd);
  if (failure != 0) return nullptr;
  return std::make_unique<DeviceLine>(driver, fd);
}

}  // namespace voskelt
