#include "platform/linux/local_console.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"

namespace voskelt {

namespace {
// PC colour order (blue before red) to ANSI order (red before blue).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

int sgrForeground(int pc) { return (pc < 8 ? 30 : 90) + kAnsiOfPc[pc % 8]; }
int sgrBackground(int pc) { return (pc < 8 ? 40 : 100) + kAnsiOfPc[pc % 8]; }

// A console that takes nothing for this long is dropped.
constexpr std::chrono::milliseconds kStallLimit{2000};

volatile std::sig_atomic_t stallAlarm = 0;
bool stallHandlerInstalled = false;

void noteStall(int /*signal*/) { stallAlarm = 1; }

// SIGALRM ends a write that waits on the console: without SA_RESTART the
// write returns instead of waiting on. The alarm repeats, so that one that
// comes just before the write has begun is followed by one that ends it.
void armStallAlarm() {
  if (!stallHandlerInstalled) {
    stallHandlerInstalled = true;
    struct sigaction action {};
    action.sa_handler = noteStall;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
  }
  stallAlarm = 0;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(kStallLimit).count();
  const timeval period{static_cast<time_t>(micros / 1000000),
                       static_cast<suseconds_t>(micros % 1000000)};
  const itimerval timer{period, period};
  ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void disarmStallAlarm() {
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
}

// The locale name that setlocale(LC_CTYPE, "") would take.
std::string_view characterLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// Whether a name such as "en_US.UTF-8" or "C.utf8@euro" has the UTF-8
// codeset; case and punctuation in the codeset do not count, as in glibc.
bool namesUtf8(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string letters;
  for (const char c : codeset) {
    if (c >= 'A' && c <= 'Z') {
      letters.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      letters.push_back(c);
    }
  }
  return letters == "utf8";
}
}  // namespace

LinuxLocalConsole::LinuxLocalConsole(int fd, Options options) : fd_(fd), options_(options) {}

LinuxLocalConsole::~LinuxLocalConsole() {
  if (colorShown_) pending_ += "\x1b[0m";
  flush();
}

LinuxLocalConsole::Options LinuxLocalConsole::optionsForStandardOutput() {
  Options options;
  const char* noColor = std::getenv("NO_COLOR");
  options.color = ::isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
  // The name alone decides: loading the locale (setlocale) reads several
  // files at every start, a tenth of a run's time.
  options.utf8 = namesUtf8(characterLocaleName());
  return options;
}

void LinuxLocalConsole::print(std::string_view text) {
  appendPcText(pending_, text, options_.utf8);
}

void LinuxLocalConsole::printLine(std::string_view text) {
  print(text);
  pending_ += '\n';
  flush();
}

void LinuxLocalConsole::setColor(int foreground, int background) {
  // A colour set while the console gives way would be left over at the end.
  if (!options_.color || isTheOpenLine()) return;
  const auto clamp = [](int colour) { return colour < 0 || colour > 15 ? 7 : colour; };
  pending_ += "\x1b[" + std::to_string(sgrForeground(clamp(foreground))) + ';' +
              std::to_string(sgrBackground(clamp(background))) + 'm';
  colorPending_ = true;
}

// A terminal window has no fixed rows or PC screen modes to set.
void LinuxLocalConsole::setUpRows(int /*first*/, int /*last*/) {}
void LinuxLocalConsole::setUpMode(int /*mode*/) {}

// The console is the sysop's view: output that cannot be written is dropped
// rather than holding up the caller's line.
void LinuxLocalConsole::flush() {
  if (!pending_.empty() && !stalled_ && !isTheOpenLine()) {
    if (writeWithinLimit(pending_)) {
      colorShown_ = colorShown_ || colorPending_;
    } else {
      stalled_ = true;
    }
  }
  pending_.clear();
  colorPending_ = false;
}

bool LinuxLocalConsole::isTheOpenLine() {
  if (line_ == nullptr || !line_->isOpen()) return false;
  if (!onLineDevice_) onLineDevice_ = line_->isOpenOn(fd_);
  return *onLineDevice_;
}

bool LinuxLocalConsole::writeWithinLimit(std::string_view bytes) const {
  armStallAlarm();
  bool stalled = false;
  while (!bytes.empty() && !stalled) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      // Bytes taken start the limit again.
      if (!bytes.empty()) armStallAlarm();
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A console that the host left non-blocking: wait for room, until the
      // alarm ends the wait.
      pollfd entry{fd_, POLLOUT, 0};
      ::poll(&entry, 1, -1);
      stalled = stallAlarm != 0;
    } else if (n < 0 && errno == EINTR) {
      stalled = stallAlarm != 0;
    } else {
      break;  // a write error drops this text alone
    }
  }
  disarmStallAlarm();
  return !stalled;
}

}  // namespace voskelt
