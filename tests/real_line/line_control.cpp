// Reads and moves the modem lines of a serial line for the real-line guest:
// it sets the scene around a door run and plays the control program whose
// close must drop DTR.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int usage() {
  std::fputs(
      "Usage: line-control carrier DEVICE on|off  wait up to 5 s for carrier to be so\n"
      "       line-control lower-dtr DEVICE       drop DTR, then close\n"
      "       line-control hupcl-close DEVICE     set HUPCL, then close\n",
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
  if (!carrier && (argc != 3 || (std::strcmp(action, "lower-dtr") != 0 &&
                                 std::strcmp(action, "hupcl-close") != 0))) {
    return usage();
  }
  const int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail("open", device);
  int result = 0;
  if (carrier) {
    result = waitForCarrier(fd, device, std::strcmp(argv[3], "on") == 0);
  } else if (std::strcmp(action, "lower-dtr") == 0) {
    result = lowerDtr(fd, device);
  } else {
    result = setHupcl(fd, device);
  }
  if (::close(fd) != 0 && result == 0) return fail("close", device);
  return result;
}
