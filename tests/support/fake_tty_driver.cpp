/*
 * Gives pseudo-terminals the modem lines, counters and output queue of a serial port. open() does
 * the real open and, when line() has already registered the path, ties the new descriptor to that
 * Line; a descriptor opened before its path was registered stays with the kernel driver. The later
 * calls find the Line by descriptor and answer from its fields, or pass an untied descriptor to
 * kernelTtyDriver(). On a tied descriptor a refused call returns an errno value and leaves its out
 * parameter as it was.
 */
#include "support/fake_tty_driver.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/linux/modem_registers.h"

namespace voskelt::test {

namespace {
// raiseLines() and dropLines() record the whole mask they are given but apply only these bits, so
// a caller cannot change an input such as CTS.
constexpr int kOutputLines =
    TIOCM_DTR | TIOCM_RTS | modem_lines::kOut1 | modem_lines::kOut2 | modem_lines::kLoop;
}

void FakeTtyDriver::Line::setInputs(int lines) {
  const int changed = inputs ^ lines;
  if ((changed & TIOCM_CTS) != 0) ++counts.cts;
  if ((changed & TIOCM_DSR) != 0) ++counts.dsr;
  if ((changed & TIOCM_CAR) != 0) ++counts.dcd;
  if ((inputs & TIOCM_RNG) != 0 && (lines & TIOCM_RNG) == 0) ++counts.ri;
  inputs = lines;
}

FakeTtyDriver::Line& FakeTtyDriver::line(const std::string& path) {
  // A second call for a path returns the same Line with its state kept. Map entries do not move,
  // so the pointers in open_ outlast later registrations.
  const auto [entry, added] = lines_.try_emplace(path);
  if (added) entry->second.inputs = TIOCM_CAR | TIOCM_DSR | TIOCM_CTS;
  return entry->second;
}

int FakeTtyDriver::open(const char* path, int& fd) {
  const int failure = kernelTtyDriver().open(path, fd);
  const auto found = lines_.find(path);
  if (failure != 0 || found == lines_.end()) return failure;
  Line& line = found->second;
  open_[fd] = &line;
  ++line.opens;
  ++line.deviceOpens;
  // Every open raises DTR and RTS.
  line.outputs |= TIOCM_DTR | TIOCM_RTS;
  return 0;
}

void FakeTtyDriver::close(int fd) {
  const auto found = open_.find(fd);
  if (found != open_.end()) {
    Line& line = *found->second;
    termios settings{};
    // The count falls first, so a remaining duplicate keeps DTR and RTS up. The settings must be
    // read before the kernel closes fd below.
    if (--line.opens == 0 && ::tcgetattr(fd, &settings) == 0 && (settings.c_cflag & HUPCL) != 0) {
      line.outputs &= ~(TIOCM_DTR | TIOCM_RTS);
    }
    open_.erase(found);
  }
  kernelTtyDriver().close(fd);
}

int FakeTtyDriver::duplicate(int fd, int& copy) {
  const int failure = kernelTtyDriver().duplicate(fd, copy);
  const auto found = open_.find(fd);
  if (failure != 0 || found == open_.end()) return failure;
  open_[copy] = found->second;
  ++found->second->opens;
  return 0;
}

FakeTtyDriver::Line* FakeTtyDriver::lineOf(int fd, int& failure) {
  const auto found = open_.find(fd);
  if (found == open_.end()) return nullptr;
  failure = found->second->hungUp ? EIO : 0;
  return found->second;
}

int FakeTtyDriver::modemLines(int fd, int& lines) {
  int failure = 0;
  Line* line = lineOf(fd, failure);
  if (line == nullptr) return kernelTtyDriver().modemLines(fd, lines);
  ++line->modemLineReads;
  // A hang-up's EIO goes before the test's own error.
  if (failure == 0) failure = line->modemLinesError;
  if (failure == 0) lines = line->inputs | line->outputs;
  return failure;
}

int FakeTtyDriver::raiseLines(int fd, int lines) {
  int failure = 0;
  Line* line = lineOf(fd, failure);
  if (line == nullptr) return kernelTtyDriver().raiseLines(fd, lines);
  if (failure == 0) failure = line->modemLinesError;
  if (failure != 0) return failure;
  line->raised.push_back(lines);
  line->outputs |= lines & kOutputLines;
  return 0;
}

int FakeTtyDriver::dropLines(int fd, int lines) {
  int failure = 0;
  Line* line = lineOf(fd, failure);
  if (line == nullptr) return kernelTtyDriver().dropLines(fd, lines);
  if (failure == 0) failure = line->modemLinesError;
  if (failure != 0) return failure;
  line->dropped.push_back(lines);
  line->outputs &= ~(lines & kOutputLines);
  return 0;
}

int FakeTtyDriver::lineCounts(int fd, modem_lines::LineCounts& counts) {
  int failure = 0;
  Line* line = lineOf(fd, failure);
  if (line == nullptr) return kernelTtyDriver().lineCounts(fd, counts);
  if (failure == 0) failure = line->countsError;
  if (failure == 0) counts = line->counts;
  return failure;
}

int FakeTtyDriver::queuedOutput(int fd, int& bytes) {
  int failure = 0;
  Line* line = lineOf(fd, failure);
  if (line == nullptr) return kernelTtyDriver().queuedOutput(fd, bytes);
  if (failure != 0) return failure;
  if (line->sentPerSecond > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (!line->sendingSince) line->sendingSince.emplace(now, line->queued);
    const auto& [since, queuedThen] = *line->sendingSince;
    // Counted from the first query's snapshot, not the last answer: 1000 bytes queued at 2000 a
    // second leave 500 after 250 ms.
    const auto sent = std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count() *
                      line->sentPerSecond / 1000;
    line->queued = static_cast<int>(std::max<std::int64_t>(0, queuedThen - sent));
  }
  bytes = line->queued;
  // The smaller of the two, so a queue already under queueStopsAt is not raised to it. With 10
  // queued, 3 sent per query and a stop at 4, the answers are 10, 7, 4, 4.
  const int floor = std::min(line->queued, line->queueStopsAt);
  line->queued = std::max({0, floor, line->queued - line->sentPerQuery});
  return 0;
}

int FakeTtyDriver::transmitterEmpty(int fd, bool& empty) {
  int failure = 0;
  Line* line = lineOf(fd, failure);
  if (line == nullptr) return kernelTtyDriver().transmitterEmpty(fd, empty);
  if (failure == 0) failure = line->lineStatusError;
  if (failure != 0) return failure;
  // A count of 2 answers busy twice, then empty; refused queries do not use it up.
  empty = line->busyTransmitterQueries == 0;
  if (!empty) --line->busyTransmitterQueries;
  return 0;
}

}  // namespace voskelt::test
