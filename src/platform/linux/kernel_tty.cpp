/*
 * Reads and changes a terminal's settings through the TCGETS2 and TCSETS2 requests, whose termios2
 * holds the rate as a plain number. setRawLine and keepDtrOnClose read the current settings, alter
 * some bits and write the result back, so what they don't touch survives. setLineSettings instead
 * writes a complete set, which lineSettings must have read earlier. Nothing is kept between calls,
 * and a failed request comes back as its errno value or as an empty optional.
 */
#include "platform/linux/kernel_tty.h"

#include <asm/termios.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/linux/tty_driver.h"

namespace voskelt::kernel {

// The modem-line bits that <termios.h> lacks, copied by hand where that
// header is used.
static_assert(modem_lines::kOut1 == TIOCM_OUT1);
static_assert(modem_lines::kOut2 == TIOCM_OUT2);
static_assert(modem_lines::kLoop == TIOCM_LOOP);

namespace {

// <sys/ioctl.h> clashes with <asm/termios.h> too, so the call goes in raw;
// it sets errno as ioctl() does.
int ttyIoctl(int fd, unsigned long request, termios2& settings) {
  return static_cast<int>(::syscall(SYS_ioctl, fd, request, &settings));
}

struct StandardSpeed {
  std::uint32_t rate;
  tcflag_t code;
};

constexpr StandardSpeed kStandardSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// 115200 is in the table and gives B115200; 31250 is not and gives BOTHER, which tells the kernel
// to take the rate from the speed fields.
tcflag_t speedCode(std::uint32_t rate) {
  for (const StandardSpeed& speed : kStandardSpeeds) {
    if (speed.rate == rate) return speed.code;
  }
  return BOTHER;
}

}  // namespace

int setRawLine(int fd, std::uint32_t bitsPerSecond) {
  termios2 settings{};
  if (ttyIoctl(fd, TCGETS2, settings) != 0) return errno;
  // What cfmakeraw does, and no software flow control either.
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IXON | IXOFF | IXANY);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A blocking read waits for at least one byte, with no timer.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  // HUPCL off: closing must not drop DTR and with it the caller.
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL | CBAUD |
                                             (CBAUD << IBSHIFT));
  // The old rate bits had to be cleared first: a new code or-ed into leftover bits would name
  // another rate.
  const tcflag_t code = speedCode(bitsPerSecond);
  // Input at the output's rate: a Bxxx code leaves the input bits 0.
  settings.c_cflag |= CS8 | CLOCAL | CREAD | code | (code == BOTHER ? BOTHER << IBSHIFT : 0);
  // These numbers set the rate under BOTHER; with a Bxxx code the kernel goes by the code.
  settings.c_ispeed = bitsPerSecond;
  settings.c_ospeed = bitsPerSecond;
  if (ttyIoctl(fd, TCSETS2, settings) != 0) return errno;
  return 0;
}

// Both copies of the control characters run to the end of their source, so a size mismatch would
// overrun the other array.
static_assert(sizeof(termios2::c_cc) == sizeof(LineSettings::controlCharacters));

std::optional<LineSettings> lineSettings(int fd) {
  termios2 settings{};
  if (ttyIoctl(fd, TCGETS2, settings) != 0) return std::nullopt;
  LineSettings line{settings.c_iflag,  settings.c_oflag,  settings.c_cflag, settings.c_lflag,
                    settings.c_ispeed, settings.c_ospeed, settings.c_line};
  std::copy(std::begin(settings.c_cc), std::end(settings.c_cc), line.controlCharacters.begin());
  return line;
}

// Starts from zeros without reading the line, because LineSettings has a counterpart for each
// termios2 field.
int setLineSettings(int fd, const LineSettings& line) {
  termios2 settings{};
  settings.c_iflag = line.inputFlags;
  settings.c_oflag = line.outputFlags;
  settings.c_cflag = line.controlFlags;
  settings.c_lflag = line.localFlags;
  settings.c_ispeed = line.inputRate;
  settings.c_ospeed = line.outputRate;
  settings.c_line = line.discipline;
  std::copy(line.controlCharacters.begin(), line.controlCharacters.end(),
            std::begin(settings.c_cc));
  if (ttyIoctl(fd, TCSETS2, settings) != 0) return errno;
  return 0;
}

int keepDtrOnClose(int fd) {
  termios2 settings{};
  if (ttyIoctl(fd, TCGETS2, settings) != 0) return errno;
  // With HUPCL already off, the line is left without a second request.
  if ((settings.c_cflag & HUPCL) == 0) return 0;
  settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  if (ttyIoctl(fd, TCSETS2, settings) != 0) return errno;
  return 0;
}

std::optional<std::uint32_t> lineRate(int fd) {
  const std::optional<LineSettings> settings = lineSettings(fd);
  if (!settings) return std::nullopt;
  return settings->outputRate;
}

}  // namespace voskelt::kernel
