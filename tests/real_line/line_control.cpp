// Reads and moves the modem lines of a serial line for the real-line guest:
// it sets the scene around a door run, plays the control program whose
// close must drop DTR, and reads back what the door left.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// The kernel's termios2, whose header clashes with <termios.h>; TCGETS2
// takes its size from this name.
struct termios2 {
  tcflag_t c_iflag;
  tcflag_t c_oflag;
  tcflag_t c_cflag;
  tcflag_t c_lflag;
  cc_t c_line;
  std::array<cc_t, 19> c_cc;
  speed_t c_ispeed;
  speed_t c_ospeed;
};

int usage() {
  std::fputs(
      "Usage: line-control carrier DEVICE on|off  wait up to 5 s for carrier to be so\n"
      "       line-control lower-dtr DEVICE       drop DTR, then close\n"
      "       line-control hupcl-close DEVICE     set HUPCL, then close\n"
      "       line-control show DEVICE            print the settings and the modem lines\n",
      stderr);
  return 2;
}

int fail(const char* what, const char* device) {
  std::fprintf(stderr, "line-control: %s %s: %s\n", what, device, std::strerror(errno));
  return 1;
}

int waitForCarrier(int fd, const char* device, bool wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) != 0) return fail("TIOCMGET", device);
    if (((lines & TIOCM_CAR) != 0) == wanted) return 0;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "line-control: carrier on %s is still %s\n", device,
                   wanted ? "low" : "high");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int lowerDtr(int fd, const char* device) {
  const int dtr = TIOCM_DTR;
  return ::ioctl(fd, TIOCMBIC, &dtr) == 0 ? 0 : fail("TIOCMBIC", device);
}

int setHupcl(int fd, const char* device) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return fail("tcgetattr", device);
  settings.c_cflag |= HUPCL;
  return ::tcsetattr(fd, TCSANOW, &settings) == 0 ? 0 : fail("tcsetattr", device);
}

// One line: "settings OSPEED ISPEED CFLAG IFLAG OFLAG LFLAG lines TIOCM",
// the flags and the lines in hexadecimal.
int show(int fd, const char* device) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) return fail("TCGETS2", device);
  int lines = 0;
  if (::ioctl(fd, TIOCMGET, &lines) != 0) return fail("TIOCMGET", device);
  std::printf("settings %u %u %#x %#x %#x %#x lines %#x\n", settings.c_ospeed, settings.c_ispeed,
              settings.c_cflag, settings.c_iflag, settings.c_oflag, settings.c_lflag,
              static_cast<unsigned>(lines));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const char* action = argv[1];
  const char* device = argv[2];
  const bool carrier = std::strcmp(action, "carrier") == 0;
  if (carrier &&
      (argc != 4 || (std::strcmp(argv[3], "on") != 0 && std::strcmp(argv[3], "off") != 0))) {
    return usage();
  }
  if (!carrier && (argc != 3 ||
                   (std::strcmp(action, "lower-dtr") != 0 &&
                    std::strcmp(action, "hupcl-close") != 0 && std::strcmp(action, "show") != 0))) {
    return usage();
  }
  const int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail("open", device);
  int result = 0;
  if (carrier) {
    result = waitForCarrier(fd, device, std::strcmp(argv[3], "on") == 0);
  } else if (std::strcmp(action, "lower-dtr") == 0) {
    result = lowerDtr(fd, device);
  } else if (std::strcmp(action, "show") == 0) {
    result = show(fd, device);
  } else {
    result = setHupcl(fd, device);
  }
  if (::close(fd) != 0 && result == 0) return fail("close", device);
  return result;
}
