#pragma once

#include "platform/linux/line_kind.h"

namespace voskelt {

// A tty device that the door opens itself through `driver`: set up raw, its
// modem lines the driver's, closed at the release. Its settings stay as the
// door left them: the host shares them.
class DeviceLine : public LineKind {
 public:
  DeviceLine(TtyDriver& driver, int fd) : driver_(driver), fd_(fd) {}

  [[nodiscard]] int descriptor() const override { return fd_; }
  [[nodiscard]] LineFailure setUp(std::uint32_t bitsPerSecond) override;
  [[nodiscard]] LineFailure write(std::string_view text) override;
  // A tty sends each write as it comes.
  void push() override {}
  [[nodiscard]] LineOutput output(int& queued) override;
  void release() override;
  [[nodiscard]] std::unique_ptr<LineKind> share() const override;

  [[nodiscard]] int modemLines(int& lines) override { return driver_.modemLines(fd_, lines); }
  [[nodiscard]] int lineCounts(modem_lines::LineCounts& counts) override {
    return driver_.lineCounts(fd_, counts);
  }
  void raiseLines(int lines) override { driver_.raiseLines(fd_, lines); }
  void dropLines(int lines) override { driver_.dropLines(fd_, lines); }
  void keepDtrOnClose() override;

 private:
  TtyDriver& driver_;
  int fd_;
};

// Sets the tty on fd up raw at this rate, as a serial line.
LineFailure setUpTty(int fd, std::uint32_t bitsPerSecond);
// The queue of a tty line through `driver`, and its transmitter.
LineOutput ttyOutput(TtyDriver& driver, int fd, int& queued);

}  // namespace voskelt
