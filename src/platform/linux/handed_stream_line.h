#pragma once

#include <optional>

#include "platform/linux/line_kind.h"

namespace voskelt {

// A terminal, pipe or socket that the host hands the door as its standard
// output: never closed. A terminal is set up as a serial line; a pipe or a
// socket is written as it is. Without modem lines, the carrier is the
// connection itself.
class HandedStreamLine : public LineKind {
 public:
  HandedStreamLine(TtyDriver& driver, int fd) : driver_(driver), fd_(fd) {}

  [[nodiscard]] int descriptor() const override { return fd_; }
  [[nodiscard]] LineFailure setUp(std::uint32_t bitsPerSecond) override;
  [[nodiscard]] LineFailure write(std::string_view text) override;
  [[nodiscard]] LineOutput output(int& queued) override;
  void release() override;

  [[nodiscard]] int modemLines(int& lines) override;
  [[nodiscard]] int lineCounts(modem_lines::LineCounts& counts) override;
  void raiseLines(int /*lines*/) override {}
  void dropLines(int /*lines*/) override {}
  void keepDtrOnClose() override {}

 private:
  [[nodiscard]] LineFailure makeNonBlocking();

  TtyDriver& driver_;
  int fd_;
  // Its status flags as the host left them, while the door has changed them.
  std::optional<int> hostFlags_;
};

}  // namespace voskelt
