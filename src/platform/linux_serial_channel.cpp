/*
 * Acts as a line that cannot be opened: open reports the device unavailable, both writes report an
 * I/O error, and close succeeds with nothing to release.
 */
#include "platform/linux_serial_channel.h"

namespace voskelt {

LinuxSerialChannel::~LinuxSerialChannel() = default;

ErrorNumber LinuxSerialChannel::open(std::string_view /*settings*/, int /*bufferLength*/) {
  return error::kDeviceUnavailable;
}
ErrorNumber LinuxSerialChannel::write(std::string_view /*text*/) { return error::kDeviceIo; }
ErrorNumber LinuxSerialChannel::writeLine(std::string_view /*text*/) { return error::kDeviceIo; }
ErrorNumber LinuxSerialChannel::close() { return error::kNone; }

}  // namespace voskelt
