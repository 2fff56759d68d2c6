#pragma once

#include "platform/linux/bounded_write.h"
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
  [[nodiscard]] LineOutput output(int& queued) override;
  void release() override;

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
// What a write that was not let through means on a tty, as the sysop reads it.
LineFailure writeFailure(int failure);
// What a write on a line the host handed over came to: a far end that has
// gone (hung up, or failing the write with EPIPE, ECONNRESET or EIO after a
// hang-up) sets `gone` and is no failure, since the carrier watch tells it.
LineFailure handedWriteResult(int fd, const bounded::Outcome& outcome, bool& gone);
// The queue of a tty line through `driver`, and its transmitter.
LineOutput ttyOutput(TtyDriver& driver, int fd, int& queued);

}  // namespace voskelt
