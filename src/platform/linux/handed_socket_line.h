#pragma once

#include "platform/linux/line_kind.h"

namespace voskelt {

// A connected stream socket that the host hands the door (its standard
// output, or the descriptor a DOOR32.SYS names): sent to without waiting
// and without SIGPIPE, so the host's description keeps its flags; never
// shut down, and closed at the release only where the door owns it. The carrier is lost as soon as
// the peer has closed or reset it. A lone 0xFF would start a telnet command at the caller's end, so
// it goes out as a blank, the glyph code page 437 draws for it.
//
// On TCP each write goes to the kernel at once but with MSG_MORE, and the
// push at the close sends them: the greeting's pieces leave in one segment
// where they fit one, not one each, nor the first alone and the rest a
// delayed ACK later. MSG_MORE holds only the send it comes with, so no
// socket option of the host's is changed while the door writes, and a door
// killed half-way leaves them all as the host set them (the kernel then
// sends the held bytes about 200 ms later).
class HandedSocketLine : public LineKind {
 public:
  HandedSocketLine(int fd, Owner owner) : fd_(fd), owner_(owner) {}

  [[nodiscard]] int descriptor() const override { return fd_; }
  [[nodiscard]] LineFailure setUp(std::uint32_t bitsPerSecond) override;
  [[nodiscard]] LineFailure write(std::string_view text) override;
  void push() override;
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
  bool tcp_ = false;
  bool gone_ = false;
};

}  // namespace voskelt
