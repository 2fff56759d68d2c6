#pragma once

#include "platform/linux/line_kind.h"

namespace voskelt {

// A connected stream socket that the host hands the door (its standard
// output, or the descriptor a DOOR32.SYS names): sent to without waiting
// and without SIGPIPE, so the host's description keeps its flags; never
// shut down, and closed at the release only where the door owns it. The carrier is lost as soon as
// the peer has closed or reset it. A lone 0xFF would start a telnet command at the caller's end, so
// it goes out as a blank, the glyph code page 437 draws for it.
class HandedSocketLine : public LineKind {
 public:
  HandedSocketLine(int fd, Owner owner) : fd_(fd), owner_(owner) {}

  [[nodiscard]] int descriptor() const override { return fd_; }
  [[nodiscard]] LineFailure setUp(std::uint32_t /*bitsPerSecond*/) override { return {}; }
  [[nodiscard]] LineFailure write(std::string_view text) override;
  [[nodiscard]] LineOutput output(int& queued) override;
  void release() override;
  [[nodiscard]] std::unique_ptr<LineKind> share() const override;

  [[nodiscard]] int modemLines(int& lines) override;
  [[nodiscard]] int lineCounts(modem_lines::LineCounts& counts) override;
  void raiseLines(int /*lines*/) override {}
  void dropLines(int /*lines*/) override {}
  void keepDtrOnClose() override {}

 private:
  int fd_;
  Owner owner_;
  bool gone_ = false;
};

}  // namespace voskelt
