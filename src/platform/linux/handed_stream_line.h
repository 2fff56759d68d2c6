#pragma once

#include <optional>

#include "platform/linux/kernel_tty.h"
#include "platform/linux/line_kind.h"

namespace voskelt {

// A terminal or a pipe that the host hands the door as its standard
// output. The door writes through a description of its own, non-blocking,
// so that the host's stays as the host left it even when the door is
// killed; where it cannot open one, through the host's, its flags
// untouched, each write bounded by the stall alarm where it blocks. A terminal is set up as a
// serial line and gets its settings back at the release; a pipe is written as it is. Without modem
// lines, the carrier is the connection itself, and a far end that has gone (before the set-up, or
// during a write) is a carrier lost, never a failure.
class HandedStreamLine : public LineKind {
 public:
  HandedStreamLine(TtyDriver& driver, int fd) : driver_(driver), fd_(fd) {}

  [[nodiscard]] int descriptor() const override { return line(); }
  [[nodiscard]] LineFailure setUp(std::uint32_t bitsPerSecond) override;
  [[nodiscard]] LineFailure write(std::string_view text) override;
  // A terminal or a pipe passes each write on as it comes.
  void push() override {}
  [[nodiscard]] LineOutput output(int& queued) override;
  void release() override;
  // The host's descriptor alone: the modem registers only watch it.
  [[nodiscard]] std::unique_ptr<LineKind> share() const override {
    return std::make_unique<HandedStreamLine>(driver_, fd_);
  }

  [[nodiscard]] int modemLines(int& lines) override;
  [[nodiscard]] int lineCounts(modem_lines::LineCounts& counts) override;
  void raiseLines(int /*lines*/) override {}
  void dropLines(int /*lines*/) override {}
  void keepDtrOnClose() override {}

 private:
  [[nodiscard]] LineFailure setUpTerminal(std::uint32_t bitsPerSecond);
  // 0 or the errno value of the open.
  [[nodiscard]] int reopen();
  // The description the door writes through: its own, else the host's.
  [[nodiscard]] int line() const { return own_ >= 0 ? own_ : fd_; }

  TtyDriver& driver_;
  int fd_;
  int own_ = -1;
  // Whether the host's description blocks, for writes through it.
  bool hostBlocking_ = false;
  bool gone_ = false;
  // A terminal's settings as the host left them.
  std::optional<kernel::LineSettings> hostSettings_;
};

}  // namespace voskelt
