#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness/environment.h"
#include "harness/program.h"

namespace voskelt::test {

// How the built door is started.
struct Surroundings {
  std::vector<std::string> arguments{"DOOR.CFG/CHESS"};
  std::string com1 = harness::missingComPath(1);
  // The door's standard output; -1 for a pipe that the test reads.
  int output = -1;
  // That pipe as the door finds it.
  enum class Pipe {
    Read,    // read to the end while the door runs
    Closed,  // its reading end closed before the start
    Full,    // filled to the brim: the door blocks on its first line
    // Filled, and left non-blocking as a careless host may leave it: the
    // door's writes fail with EAGAIN.
    FullNonBlocking,
  };
  Pipe pipe = Pipe::Read;
  // The door's standard error; -1 for a pipe that the test reads.
  int errors = -1;
  // Descriptors the door starts without.
  std::vector<int> closed;
  std::vector<std::pair<int, rlim_t>> limits;
  // Signals blocked in the mask the door inherits.
  std::vector<int> blockedSignals;
  // Changes to the door's environment: "NAME=value" replaces NAME, a bare
  // "NAME" removes it.
  std::vector<std::string> environmentChanges;
  // Entries put after the rest of the door's environment, in this order.
  std::vector<std::string> extraEnvironment;
  // Run by root: the door runs as the user nobody, from a copy (DoorCopy).
  bool unprivileged = false;
};

struct Ended {
  harness::Ending ending;
  std::string output;  // what came through the pipe, the filling of a full one left out
  std::string errors;  // what came through the standard error pipe
  std::chrono::steady_clock::duration took{};
};

void PrintTo(const Ended& ended, std::ostream* os);

bool exitedWith(const Ended& ended, int status);

// A copy of the built door in a directory of its own that every user may
// enter, removed with it: the clone may lie where nobody cannot reach it
// (root's home, a directory of mktemp -d).
class DoorCopy {
 public:
  DoorCopy();
  DoorCopy(const DoorCopy&) = delete;
  DoorCopy& operator=(const DoorCopy&) = delete;
  ~DoorCopy();

  [[nodiscard]] std::string path() const;

 private:
  std::filesystem::path directory_;
};

// The built door started in the current directory, standard input from
// /dev/null and the signals a test runner may ignore or block at their
// defaults: the door must cope on its own.
class DoorProcess {
 public:
  explicit DoorProcess(const Surroundings& surroundings = {});

  [[nodiscard]] pid_t pid() const { return child_->pid(); }

  // Waits for the end, reading the output pipe; a door that outlasts
  // `limit` from its start is killed.
  Ended wait(std::chrono::steady_clock::duration limit = std::chrono::seconds(20));

 private:
  harness::Fd input_;
  harness::Pipe output_;
  harness::Pipe errors_;
  std::size_t filled_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::optional<DoorCopy> copy_;  // outlives the child
  std::optional<harness::Child> child_;
};

Ended runBuiltDoor(const Surroundings& surroundings = {},
                   std::chrono::steady_clock::duration limit = std::chrono::seconds(20));

// Writes to a non-blocking descriptor until it takes not one byte more;
// gives the number of bytes written.
std::size_t fillUp(int fd);

// The three notices of a failure raised before the line is open: `first`
// (the failing step's own text, empty when it sets none), then the two that
// name the module and the error; each ends in CR LF, as the console ends its
// lines on a pipe or a socket.
std::string failureNotices(const std::string& first, int error, int label = 10040);
// The same, the first in the words error `error` has of its own.
std::string failureNotices(int error, int label = 10040);

// The text as a cooked terminal shows it, or as the console writes it to a
// pipe or a socket: a CR before each LF.
std::string withCrBeforeLineFeeds(const std::string& text);

}  // namespace voskelt::test
