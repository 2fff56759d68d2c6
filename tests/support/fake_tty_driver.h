#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/tty_driver.h"

namespace voskelt::test {

// A tty driver with modem lines, as a UART port has them. Each line sits on
// a pseudo-terminal's slave path: its data and its settings (HUPCL among
// them) are the pseudo-terminal's, its modem lines, counters and output
// queue are the test's. Any other path goes to the kernel.
class FakeTtyDriver : public TtyDriver {
 public:
  struct Line {
    int inputs = 0;   // TIOCM_CAR, DSR, CTS, RNG
    int outputs = 0;  // TIOCM_DTR, RTS, OUT1, OUT2, LOOP
    modem_lines::LineCounts counts;
    // 0, or the errno value that refuses the call (ENOTTY: not this driver's).
    int modemLinesError = 0;
    int countsError = 0;
    int lineStatusError = 0;
    // After a hang-up every call but close answers EIO.
    bool hungUp = false;
    // TIOCOUTQ's answer; each query finds this many fewer bytes queued,
    // down to queueStopsAt, and so many fewer each second from the first
    // query on.
    int queued = 0;
    int sentPerQuery = 0;
    int queueStopsAt = 0;
    int sentPerSecond = 0;
    // TIOCSERGETLSR finds the transmitter busy this many times first.
    int busyTransmitterQueries = 0;
    // The masks of every TIOCMBIS and TIOCMBIC, in order.
    std::vector<int> raised;
    std::vector<int> dropped;
    // TIOCMGET calls, answered or refused.
    int modemLineReads = 0;
    // Descriptors open on the line, and the opens of its device.
    int opens = 0;
    int deviceOpens = 0;

    // The input lines change as the UART sees them: each line that changes
    // counts once, RI only on its trailing edge.
    void setInputs(int lines);

    // The first query's time and queue, for sentPerSecond.
    std::optional<std::pair<std::chrono::steady_clock::time_point, int>> sendingSince;
  };

  // The line on the device at this path, carrier, DSR and CTS up.
  Line& line(const std::string& path);

  int open(const char* path, int& fd) override;
  // The last close drops DTR and RTS when HUPCL is set, as the serial core does.
  void close(int fd) override;
  // A copy counts as one more open descriptor of the line, not an open.
  int duplicate(int fd, int& copy) override;
  int modemLines(int fd, int& lines) override;
  int raiseLines(int fd, int lines) override;
  int dropLines(int fd, int lines) override;
  int lineCounts(int fd, modem_lines::LineCounts& counts) override;
  int queuedOutput(int fd, int& bytes) override;
  int transmitterEmpty(int fd, bool& empty) override;

 private:
  // The line on fd, null for the kernel's; `failure` is EIO after a hang-up.
  Line* lineOf(int fd, int& failure);

  std::map<std::string, Line> lines_;
  std::map<int, Line*> open_;
};

}  // namespace voskelt::test
