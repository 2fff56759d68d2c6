/*
 * Starts the built door as a child process and gathers its output, errors and ending into one
 * Ended for a test to judge. DoorProcess sets up the descriptors and launches the door in its
 * constructor; wait() then drains the pipes until the end or the limit, and runBuiltDoor does both
 * in turn. The byte count from fillPipe passes through filled_ to wait(), which cuts the filling
 * off again.
 */
#include "support/built_door.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "support/door_fixture.h"

namespace voskelt::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The pipe full before the door writes to it.
std::size_t fillPipe(int writeEnd, bool leaveNonBlocking) {
  // O_NONBLOCK belongs to the open pipe end that the door inherits, so the old flags must come
  // back unless the door is to meet EAGAIN. Filling a blocking pipe would hang the test here.
  const int flags = ::fcntl(writeEnd, F_GETFL);
  EXPECT_EQ(::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK), 0);
  const std::size_t filled = fillUp(writeEnd);
  if (!leaveNonBlocking) {
    EXPECT_EQ(::fcntl(writeEnd, F_SETFL, flags), 0);
  }
  return filled;
}

}  // namespace

DoorCopy::DoorCopy() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "voskelt-door-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  directory_ = pattern;
  // mkdtemp lets only the owner in; mode 0755 on the directory and the copy lets another user
  // reach and execute the door.
  const fs::perms everyoneEnters = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
  fs::permissions(directory_, everyoneEnters);
  fs::copy_file(VOSKELT_DOOR_PATH, path());
  fs::permissions(path(), everyoneEnters);
}

DoorCopy::~DoorCopy() {
  // With an error code a failed removal cannot throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string DoorCopy::path() const { return (directory_ / "voskelt").string(); }

void PrintTo(const Ended& ended, std::ostream* os) {
  if (ended.ending.exited) {
    *os << "exit " << ended.ending.exitStatus;
  } else {
    *os << "signal " << ended.ending.signal;
  }
  *os << (ended.ending.timedOut ? " (timed out)" : "") << " after "
      << std::chrono::duration<double>(ended.took).count() << " s, output [" << ended.output
      << "], errors [" << ended.errors << "]";
}

bool exitedWith(const Ended& ended, int status) {
  return ended.ending.exited && !ended.ending.timedOut && ended.ending.exitStatus == status;
}

DoorProcess::DoorProcess(const Surroundings& surroundings) : input_(harness::openNull()) {
  harness::Launch launch;
  launch.program = VOSKELT_DOOR_PATH;
  if (surroundings.unprivileged && ::geteuid() == 0) {
    copy_.emplace();
    launch.program = copy_->path();
  }
  launch.arguments = surroundings.arguments;
  launch.environment =
      harness::programEnvironment(surroundings.environmentChanges, 1, surroundings.com1);
  launch.environment.insert(launch.environment.end(), surroundings.extraEnvironment.begin(),
                            surroundings.extraEnvironment.end());
  launch.input = input_.get();
  launch.output = surroundings.output;
  if (launch.output < 0) {
    harness::openPipe(output_);
    const bool nonBlocking = surroundings.pipe == Surroundings::Pipe::FullNonBlocking;
    if (surroundings.pipe == Surroundings::Pipe::Full || nonBlocking) {
      filled_ = fillPipe(output_.writeEnd.get(), nonBlocking);
    }
    // wait() reads only from the reading ends still open, so the output stays empty in this case.
    if (surroundings.pipe == Surroundings::Pipe::Closed) output_.readEnd.reset();
    launch.output = output_.writeEnd.get();
  }
  launch.errors = surroundings.errors;
  if (launch.errors < 0) {
    harness::openPipe(errors_);
    launch.errors = errors_.writeEnd.get();
  }
  launch.closed = surroundings.closed;
  launch.limits = surroundings.limits;
  launch.unprivileged = surroundings.unprivileged;
  launch.defaultSignals = true;
  launch.blockedSignals = surroundings.blockedSignals;
  started_ = SteadyClock::now();
  child_.emplace(launch);
  // While the test holds a writing end, the reading end reports no end of file, even after the
  // door has gone.
  output_.writeEnd.reset();
  errors_.writeEnd.reset();
}

// The limit counts from started_, not from this call: with 20 s, a call made 5 s after the start
// leaves 15 s.
Ended DoorProcess::wait(SteadyClock::duration limit) {
  Ended ended;
  std::vector<harness::Source> sources;
  if (output_.readEnd.get() >= 0) sources.push_back({output_.readEnd.get(), &ended.output});
  if (errors_.readEnd.get() >= 0) sources.push_back({errors_.readEnd.get(), &ended.errors});
  ended.ending = child_->collect(sources, started_ + limit);
  ended.took = SteadyClock::now() - started_;
  // The filling went into the pipe first, so it comes out ahead of the door's own bytes.
  ended.output.erase(0, filled_);
  return ended;
}

Ended runBuiltDoor(const Surroundings& surroundings, SteadyClock::duration limit) {
  DoorProcess door(surroundings);
  return door.wait(limit);
}

std::size_t fillUp(int fd) {
  const std::string block(4096, '.');
  std::size_t written = 0;
  // A pipe takes a write of up to PIPE_BUF bytes whole or not at all, so the 4096-byte blocks can
  // stop with room left; the single bytes use that up. A blocking descriptor would never leave the
  // loop.
  for (const std::size_t size : {block.size(), std::size_t{1}}) {
    ssize_t n = 0;
    while ((n = ::write(fd, block.data(), size)) > 0) written += static_cast<std::size_t>(n);
  }
  return written;
}

std::string failureNotices(const std::string& first, int error, int label) {
  return first + "\r\nPlease notify SYSOP: Pgm failure in \r\nError  " + std::to_string(error) +
         " in line  " + std::to_string(label) + "\r\n";
}

std::string failureNotices(int error, int label) {
  return failureNotices(noticeWords(error), error, label);
}

// A CR already there is not looked at: "a\r\n" becomes "a\r\r\n".
std::string withCrBeforeLineFeeds(const std::string& text) {
  std::string cooked;
  for (const char c : text) cooked += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return cooked;
}

}  // namespace voskelt::test
