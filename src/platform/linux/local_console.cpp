#include "platform/linux/local_console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"
#include "platform/linux/bounded_write.h"

namespace voskelt {

namespace {
// PC colour order (blue before red) to ANSI order (red before blue).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

int sgrForeground(int pc) { return (pc < 8 ? 30 : 90) + kAnsiOfPc[pc % 8]; }
int sgrBackground(int pc) { return (pc < 8 ? 40 : 100) + kAnsiOfPc[pc % 8]; }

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

LinuxLocalConsole::~LinuxLocalConsole() { finish(); }

// A colour still pending goes out with the flush: it needs the reset too,
// even with no text after it (a run without the local echo sets colours
// all the same).
void LinuxLocalConsole::finish() {
  if (colorShown_ || colorPending_) pending_ += "\x1b[0m";
  flush();
  colorShown_ = false;
}

LinuxLocalConsole::Options LinuxLocalConsole::optionsForStandardOutput() {
  Options options;
  const char* noColor = std::getenv("NO_COLOR");
  options.color = ::isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
  // The name alone decides: loading the locale (setlocale) reads several
  // files at every start, a tenth of a run's time.
  options.utf8 = namesUtf8(characterLocaleName());
  struct stat output {};
  options.crLf = ::fstat(STDOUT_FILENO, &output) == 0 &&
                 (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
  return options;
}

void LinuxLocalConsole::print(std::string_view text) {
  appendPcText(pending_, text, options_.utf8);
}

void LinuxLocalConsole::printLine(std::string_view text) {
  print(text);
  pending_ += options_.crLf ? "\r\n" : "\n";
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
  if (!onLineDevice_) onLineDevice_ = line_->callerSees(fd_);
  return *onLineDevice_;
}

// The host's console descriptor is written as the host left it, blocking or
// not; a write error drops this text alone.
bool LinuxLocalConsole::writeWithinLimit(std::string_view bytes) const {
  return bounded::writeAll({fd_, ::write, true, nullptr}, bytes).written !=
         bounded::Written::Stalled;
}

}  // namespace voskelt
