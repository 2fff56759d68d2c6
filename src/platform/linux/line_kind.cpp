/*
 * Turns a failed write's errno value, or 0 for a stalled line, into a device failure with its
 * reason.
 */
#include "platform/linux/line_kind.h"

#include <cstring>

namespace voskelt {

LineFailure writeFailure(int failure) {
  if (failure == 0) {
    return {error::kDeviceIo, "the line took no byte for about two seconds, or hung up"};
  }
  return {error::kDeviceIo, std::strerror(failure)};
}

}  // namespace voskelt
