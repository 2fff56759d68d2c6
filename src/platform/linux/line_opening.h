#pragma once

#include <memory>
#include <string>

#include "platform/linux/line_kind.h"
#include "platform/linux/tty_driver.h"

namespace voskelt {

// The line that `device` names (a device path, or kStandardOutputDevice for
// the descriptor `standardOutput`), opened: a socket there is a
// HandedSocketLine, anything else there a HandedStreamLine, a device path a
// DeviceLine. Null when the device cannot be opened, `failure` then holds
// the errno value.
std::unique_ptr<LineKind> openLineKind(const std::string& device, TtyDriver& driver,
                                       int standardOutput, int& failure);

}  // namespace voskelt
