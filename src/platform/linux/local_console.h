#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/serial_channel.h"
#include "platform/local_console.h"

namespace voskelt {

// The local screen on a file descriptor (standard output in the program).
// Colours go out as ANSI SGR only when asked for; output is buffered and
// written at line ends and when the console is destroyed. A console that
// takes nothing for about two seconds is given up for the rest of the run,
// so that it cannot hold the door or the caller's line.
class LinuxLocalConsole : public LocalConsole {
 public:
  struct Options {
    bool color = false;  // PC colours as SGR sequences
    bool utf8 = false;   // PC glyphs as UTF-8
    bool crLf = false;   // lines end in CR LF, not LF alone
  };

  LinuxLocalConsole(int fd, Options options);
  LinuxLocalConsole(const LinuxLocalConsole&) = delete;
  LinuxLocalConsole& operator=(const LinuxLocalConsole&) = delete;
  ~LinuxLocalConsole() override;

  // Colour on a terminal without NO_COLOR; UTF-8 when the locale named by
  // LC_ALL, LC_CTYPE or LANG (the first one set) has that codeset; CR LF on
  // a pipe or a socket, where no terminal's output processing adds the CR
  // and a caller's screen may be at the other end.
  static Options optionsForStandardOutput();

  // A host may hand the door the caller's line as its console, or relay the
  // console to the caller beside the socket it handed over: while `line` is
  // open and its caller sees the console's device, the caller would see
  // everything twice, so the console shows nothing.
  void giveWayTo(const LinuxSerialChannel& line) { line_ = &line; }

  void print(std::string_view text) override;
  void printLine(std::string_view text) override;
  void setColor(int foreground, int background) override;
  void setUpRows(int first, int last) override;
  void setUpMode(int mode) override;

  // Writes what is pending and, after colours, gives the terminal its own
  // back (SGR 0), as the console's end does: for a program that takes the
  // process over.
  void finish();

 private:
  void flush();
  [[nodiscard]] bool isTheOpenLine();
  // False when the console has taken nothing for about two seconds.
  [[nodiscard]] bool writeWithinLimit(std::string_view bytes) const;

  int fd_;
  Options options_;
  std::string pending_;
  bool colorPending_ = false;
  bool colorShown_ = false;
  bool stalled_ = false;
  const LinuxSerialChannel* line_ = nullptr;
  std::optional<bool> onLineDevice_;
};

}  // namespace voskelt
