#include "platform/terminal_console.h"

#include <langinfo.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace voskelt {

namespace {
// PC colour order (blue before red) to ANSI order (red before blue).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

int sgrForeground(int pc) { return (pc < 8 ? 30 : 90) + kAnsiOfPc[pc % 8]; }
int sgrBackground(int pc) { return (pc < 8 ? 40 : 100) + kAnsiOfPc[pc % 8]; }
}  // namespace

TerminalConsole::TerminalConsole(int fd, Options options) : fd_(fd), options_(options) {}

TerminalConsole::~TerminalConsole() {
  if (colorShown_) pending_ += "\x1b[0m";
  flush();
}

TerminalConsole::Options TerminalConsole::optionsForStandardOutput() {
  Options options;
  const char* noColor = std::getenv("NO_COLOR");
  options.color = ::isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    options.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
  return options;
}

void TerminalConsole::print(std::string_view text) { appendPcText(pending_, text, options_.utf8); }

void TerminalConsole::printLine(std::string_view text) {
  print(text);
  pending_ += '\n';
  flush();
}

void TerminalConsole::setColor(int foreground, int background) {
  if (!options_.color) return;
  const auto clamp = [](int colour) { return colour < 0 || colour > 15 ? 7 : colour; };
  pending_ += "\x1b[" + std::to_string(sgrForeground(clamp(foreground))) + ';' +
              std::to_string(sgrBackground(clamp(background))) + 'm';
  colorShown_ = true;
}

// A terminal window has no fixed rows or PC screen modes to set.
void TerminalConsole::setUpRows(int /*first*/, int /*last*/) {}
void TerminalConsole::setUpMode(int /*mode*/) {}

// The console is the sysop's view: output that cannot be written is dropped
// rather than holding up the caller's line.
void TerminalConsole::flush() {
  std::size_t written = 0;
  while (written < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + written, pending_.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

}  // namespace voskelt
