// voskelt-caller: plays the caller's side of a door run on a pseudo-terminal,
// as a serial caller or as a host that starts the door on standard I/O, and
// shows what the caller would receive.

#include <getopt.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "caller_session.h"
#include "harness/escape.h"
#include "voskelt_version.h"

namespace {

// Turns the command line into one SessionOptions, passes it to runSession, and prints the returned
// SessionResult as a report on standard output: the bytes received, the line settings, how the
// door ended and which host was played. The choices that fix the host are settled only after the
// whole option list has been read, and the report then branches on that one host value. The
// process ends with the door's status, or with one of the two statuses below when the options are
// bad or runSession throws std::system_error.
constexpr int kUsageStatus = 64;
constexpr int kSessionFailedStatus = 71;
constexpr const char* kCopyright =
    "Copyright (c) 2026 the voskelt authors\n"
    "License MIT: the LICENSE file, or copyright in share/doc/voskelt.\n"
    "This is free software: you may use, change and pass it on. It comes with\n"
    "no warranty.\n";

// The stream is a parameter because requested help goes to standard output and the text after a
// bad option to standard error. The two statuses are inserted from their constants, but the option
// list is plain text: a change to longOptions in main has to be repeated here by hand.
void printUsage(std::ostream& out) {
  out << "Usage: voskelt-caller [--door PATH] [--com2] [--stdio] [--escaped] [--]\n"
         "                      COMMAND-TEXT...\n"
         "       voskelt-caller [--door PATH] [--escaped] --drop-file FILE DOOR-NAME...\n"
         "       voskelt-caller [--door PATH] [--escaped] --socket FILE DOOR-NAME...\n"
         "\n"
         "Runs the door in the current directory with COMMAND-TEXT as its arguments\n"
         "(for instance DOOR.CFG/CHESS), its COM1 line on a pseudo-terminal, and shows\n"
         "what the caller receives on that line and the line settings the door left.\n"
         "The line starts with HUPCL and CRTSCTS on, as a host's port may, so the\n"
         "settings show what the door changed (with --stdio, cooked as well, and\n"
         "the door gives the terminal its own settings back).\n"
         "The door's own output (the local console) passes through unchanged.\n"
         "\n"
         "  --door PATH  the door program (default: voskelt next to voskelt-caller)\n"
         "  --com2       put the line on COM2 instead of COM1\n"
         "  --stdio      play a host that starts doors on standard I/O instead of a\n"
         "               serial caller: the pseudo-terminal, cooked as a new one is,\n"
         "               is the door's standard input, output and error and the\n"
         "               controlling terminal of its own session, and COM1 (or\n"
         "               COM2) is set to -; the door's console is then the line\n"
         "  --drop-file FILE\n"
         "               play a host that starts the door with its drop file, as\n"
         "               \"voskelt --drop-file FILE DOOR-NAME\": the line as with\n"
         "               --stdio, COM1 and COM2 mapped to missing devices; FILE is a\n"
         "               DOOR32.SYS, DOOR.SYS, PCBOARD.SYS, DORINFOx.DEF, CHAIN.TXT,\n"
         "               CALLINFO.BBS, SFDOORS.DAT, TRIBBS.SYS, DOORFILE.SR, XTRN.DAT,\n"
         "               JUMPER.DAT, CURRUSER.BBS, UTIDOOR.TXT or EXITINFO.BBS, or a\n"
         "               directory holding one\n"
         "  --socket FILE\n"
         "               play a host that hands the door the caller's loopback TCP\n"
         "               connection through a DOOR32.SYS: a copy of FILE whose line 2\n"
         "               names the connection's descriptor, standard input and output\n"
         "               /dev/null; shows what arrived at the caller's end\n"
         "  --escaped    show the received bytes escaped instead of raw: \\e ESC, \\r CR,\n"
         "               \\n LF, \\f form feed, \\\\ a backslash, \\xHH any other byte\n"
         "  --help       show this text\n"
         "  --version    show the version\n"
         "\n"
         "The other COM port is mapped to a missing device. The exit status is the\n"
         "door's; "
      << kUsageStatus << " for bad options, " << kSessionFailedStatus
      << " when the session cannot be set up.\n";
}

std::string defaultDoorPath() {
  char path[PATH_MAX];
  // readlink writes no terminating null, so the string below is built from the returned length. On
  // failure the bare program name is the fallback.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "voskelt";
  std::string self(path, static_cast<std::size_t>(length));
  const std::size_t slash = self.rfind('/');
  // Keeps the directory with its slash: for /opt/bin/voskelt-caller the slash is at 8, the first 9
  // characters stay, and the result is /opt/bin/voskelt. Without a slash, npos + 1 wraps to 0 and
  // the prefix is empty.
  return self.substr(0, slash + 1) + "voskelt";
}

// The escaped bytes, one line of output after each line feed.
void showEscaped(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    // Escaping byte by byte lets the loop see each original line feed: its escaped form is shown
    // first, and the real line break follows it.
    shown += voskelt::harness::escapeBytes(std::string_view(&c, 1));
    if (c == '\n') shown += '\n';
  }
  std::cout << shown;
  // Ends an unfinished last line so that the next report heading starts at the left margin; empty
  // input prints nothing at all.
  if (!shown.empty() && shown.back() != '\n') std::cout << '\n';
}

void showRaw(const std::string& bytes) {
  // Written by length, so null bytes among the received data come through too.
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Leave the sysop's terminal in its ordinary colours.
  if (bytes.find('\x1b') != std::string::npos && ::isatty(STDOUT_FILENO) == 1) {
    // Sent only when an escape byte was received and standard output is a terminal, so output
    // redirected to a file gets no added colour sequence.
    std::cout << "\x1b[0m";
  }
  // Looks at the received bytes, not at what was printed last, so the reset sequence above does
  // not affect the choice.
  if (!bytes.empty() && bytes.back() != '\n') std::cout << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  voskelt::caller::SessionOptions options;
  bool escaped = false;

  // With a null flag in longOptions, getopt_long returns these values themselves. They stay clear
  // of '?', which it returns for an unknown option or a missing argument and which lands in the
  // default case.
  enum Option { kDoor = 1, kCom2, kStandardIo, kDropFile, kSocket, kEscaped, kHelp, kVersion };
  // Both paths are held back until the loop ends, so their effect does not depend on where --stdio
  // or --com2 stands; the closing report reads them again.
  std::optional<std::string> dropFile;
  std::optional<std::string> door32Sys;
  // clang-format off
  const option longOptions[] = {
      {"door", required_argument, nullptr, kDoor},
      {"com2", no_argument, nullptr, kCom2},
      {"stdio", no_argument, nullptr, kStandardIo},
      {"drop-file", required_argument, nullptr, kDropFile},
      {"socket", required_argument, nullptr, kSocket},
      {"escaped", no_argument, nullptr, kEscaped},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  // clang-format on
  // "+": the first command-text argument ends the options.
  for (int choice; (choice = ::getopt_long(argc, argv, "+", longOptions, nullptr)) != -1;) {
    switch (choice) {
      case kDoor:
        options.program = optarg;
        break;
      case kCom2:
        options.comPort = 2;
        break;
      case kStandardIo:
        options.host = voskelt::caller::Host::StandardIo;
        break;
      case kDropFile:
        dropFile = optarg;
        break;
      case kSocket:
        door32Sys = optarg;
        break;
      case kEscaped:
        escaped = true;
        break;
      // Acts as soon as it is reached: options after it are not examined and no session runs.
      case kHelp:
        printUsage(std::cout);
        return 0;
      case kVersion:
        std::cout << "voskelt-caller " VOSKELT_VERSION "\n" << kCopyright;
        return 0;
      // getopt_long has already named the bad option on standard error; the usage text follows it
      // there.
      default:
        printUsage(std::cerr);
        return kUsageStatus;
    }
  }
  if (options.program.empty()) options.program = defaultDoorPath();
  // Overrides --stdio and --com2, whatever their order on the command line.
  if (dropFile) {
    options.host = voskelt::caller::Host::DropFile;
    options.comPort = 1;
    options.arguments = {"--drop-file", *dropFile};
  }
  // The path travels in a field of its own, not among the door's arguments as a drop file's does.
  if (door32Sys) {
    options.host = voskelt::caller::Host::Socket;
    options.comPort = 1;
    options.door32Sys = *door32Sys;
  }
  // optind is the first argument that is not an option, past any "--". Appending keeps the
  // drop-file pair in front: --drop-file FILE CHESS gives the door --drop-file, FILE, CHESS.
  options.arguments.insert(options.arguments.end(), argv + optind, argv + argc);

  voskelt::caller::SessionResult result;
  try {
    result = voskelt::caller::runSession(options);
  } catch (const std::system_error& failure) {
    // The report has not begun yet, so a failed session leaves only this message from here.
    std::cerr << "voskelt-caller: " << failure.what() << '\n';
    return kSessionFailedStatus;
  }

  const std::string port = "COM" + std::to_string(options.comPort);
  const voskelt::caller::Host host = options.host;
  // At most one of these three is true, as they compare the same value; when none is, the report
  // describes a serial caller.
  const bool standardIo = host == voskelt::caller::Host::StandardIo;
  const bool withDropFile = host == voskelt::caller::Host::DropFile;
  const bool onSocket = host == voskelt::caller::Host::Socket;
  // The count is of bytes as received, before any escaping lengthens them.
  std::cout << "---- The caller received " << result.lineBytes.size() << " bytes on " << port
            << " ("
            << (standardIo     ? "- on "
                : withDropFile ? "handed over on "
                : onSocket     ? "a loopback TCP connection handed over as descriptor " +
                                 std::to_string(voskelt::caller::kHandedSocket) + ", "
                           : "")
            << result.linePath << ") ----\n";
  if (escaped) {
    showEscaped(result.lineBytes);
  } else {
    showRaw(result.lineBytes);
  }
  std::cout << "---- Line settings left on " << port << " ----\n";
  // Missing settings are expected on a socket, which has no terminal settings; with the other
  // hosts they mean that reading failed.
  if (result.settings) {
    std::cout << voskelt::caller::describeSettings(*result.settings) << '\n';
  } else if (onSocket) {
    std::cout << "(none: the line is a socket)\n";
  } else {
    std::cout << "(could not be read)\n";
  }
  std::cout << "---- The door ended with status " << result.exitStatus
            << (result.timedOut ? " (killed: it did not end in time)" : "") << " ----\n";
  std::cout << "---- Played ";
  // Dereferencing the two paths below relies on the host being Socket or DropFile only where the
  // matching option was given.
  if (onSocket) {
    std::cout << "a host that hands the door a loopback TCP connection through " << *door32Sys
              << " (line 2 set to " << voskelt::caller::kHandedSocket
              << "), standard input and output /dev/null ----\n";
  } else if (withDropFile) {
    std::cout << "a host that starts the door with its drop file " << *dropFile
              << ": a cooked pseudo-terminal as the door's standard input, output, error and "
                 "controlling terminal ----\n";
  } else if (standardIo) {
    std::cout << "a standard-I/O host: a cooked pseudo-terminal as the door's standard input, "
                 "output, error and controlling terminal, "
              << port << " set to - ----\n";
  } else {
    std::cout << "a serial caller on " << port << " ----\n";
  }
  std::cout.flush();
  // A timeout gets no status of its own here; only the report tells it apart.
  return result.exitStatus;
}
