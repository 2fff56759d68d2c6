#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "platform/linux/kernel_tty.h"

namespace voskelt::harness {

enum class ReadEnd { MoreLater, Closed };

// Appends whatever a non-blocking descriptor holds now. A pseudo-terminal's
// master reports EIO once no slave is open and its buffer is empty, a pipe
// the end of the file: both are Closed.
ReadEnd readAvailable(int fd, std::string& into);

// A pseudo-terminal pair standing in for a serial line: the harness holds
// the master, the program opens the slave by its path.
class PseudoTerminal {
 public:
  // The master does not block. Throws std::system_error when no pair can be
  // made.
  PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  [[nodiscard]] const std::string& slavePath() const { return slavePath_; }
  [[nodiscard]] int master() const { return master_; }

  // Hangs the slave side up, as a caller who drops does.
  void closeMaster();

  enum class SlaveMode { AsMade, Raw };
  // Opens the slave and holds it until the pair goes, so that no program's
  // close is the last one, which would hang the line up and reset its
  // settings. Raw: as the door leaves a line, the modem lines ignored, so
  // that every program finds the same line. Throws std::system_error.
  int holdSlave(SlaveMode mode, bool nonBlocking = false);

  // Sets HUPCL through the master, as a real port starts or as another
  // program on the line leaves it. Throws std::system_error.
  void setHangUpOnClose() const;

  // The slave's settings, read through the master (they share one termios).
  // Throws std::system_error when they cannot be read.
  [[nodiscard]] kernel::LineSettings lineSettings() const;

  // What has arrived at the master, read until nothing more comes for `quiet`.
  std::string readArrived(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));

  // Reads one byte at a time, `bytesPerSecond` of them a second, as a slow
  // line takes them, until `hurry` is set; then the rest as readArrived.
  std::string readSlowly(int bytesPerSecond, const std::atomic<bool>& hurry);

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace voskelt::harness
