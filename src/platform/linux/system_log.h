#pragma once

#include <string>
#include <string_view>

namespace voskelt {

// One line to the system log as syslog(3) would send it (identity
// "voskelt", facility user, priority err): a datagram to /dev/log. Unlike
// syslog(3), which blocks for as long as the log's queue stays full, it
// waits at most about two seconds for room. Without a system log the line
// is dropped at once; nothing falls back to the console, which may be a
// serial line. False when the log did not take the line.
bool writeToSystemLog(std::string_view line);

// What one of the places for the sysop's lines would make of a line now,
// found without sending one, as a sysop would say it.
struct SinkState {
  bool takesLines = false;
  std::string description;  // "the system log", "no system log (...)"
};

// Whether /dev/log takes a line now: a socket there with room in its queue.
SinkState systemLogState();

// The line as the system log's files show it: "Dec  5 09:05:30
// voskelt[PID]: LINE", the local time, the identity and the process id.
std::string taggedLine(std::string_view line);

}  // namespace voskelt
