/*
 * Sets and reads a terminal's rate as a plain number through the kernel's termios2 ioctls, with
 * the other settings written back as read.
 */
#include "platform/kernel_termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace voskelt::kernel {

int setLineRate(int fd, std::uint32_t bitsPerSecond) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) return errno;
  settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  // BOTHER makes the kernel take the rates from c_ospeed and, through the shifted bits, c_ispeed.
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = bitsPerSecond;
  settings.c_ospeed = bitsPerSecond;
  if (::ioctl(fd, TCSETS2, &settings) != 0) return errno;
  return 0;
}

std::optional<std::uint32_t> lineRate(int fd) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) return std::nullopt;
  return settings.c_ospeed;
}

}  // namespace voskelt::kernel
