#pragma once

#include <string>

#include "platform/local_console.h"

namespace voskelt {

// The local screen on a file descriptor (standard output in the program).
// Colours go out as ANSI SGR only when asked for; output is buffered and
// written at line ends and when the console is destroyed.
class LinuxLocalConsole : public LocalConsole {
 public:
  struct Options {
    bool color = false;  // PC colours as SGR sequences
    bool utf8 = false;   // PC glyphs as UTF-8
  };

  LinuxLocalConsole(int fd, Options options);
  LinuxLocalConsole(const LinuxLocalConsole&) = delete;
  LinuxLocalConsole& operator=(const LinuxLocalConsole&) = delete;
  ~LinuxLocalConsole() override;

  // Colour on a terminal without NO_COLOR; UTF-8 when the locale named by
  // LC_ALL, LC_CTYPE or LANG (the first one set) has that codeset.
  static Options optionsForStandardOutput();

  void print(std::string_view text) override;
  void printLine(std::string_view text) override;
  void setColor(int foreground, int background) override;
  void setUpRows(int first, int last) override;
  void setUpMode(int mode) override;

 private:
  void flush();

  int fd_;
  Options options_;
  std::string pending_;
  bool colorShown_ = false;
};

}  // namespace voskelt
