#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voskelt::caller {

// The line settings that a program left on the pseudo-terminal.
struct LineSettings {
  std::uint32_t rate = 0;  // output bits per second, also non-standard ones
  int dataBits = 0;        // 5 to 8
  char parity = 'N';       // 'N' none, 'E' even, 'O' odd, 'M' mark, 'S' space
  int stopBits = 0;        // 1 or 2
  bool clocal = false;     // modem status lines ignored
  bool hupcl = false;      // hang up on last close
  bool crtscts = false;    // RTS/CTS flow control
  // No line editing, echo, signal characters or output processing.
  bool raw = false;
};

// Whom the session plays.
enum class Host {
  // A caller on a serial line: VOSKELT_COM<n> names the pseudo-terminal.
  SerialCaller,
  // A host of today that starts the door on standard I/O: the
  // pseudo-terminal, cooked as a new one is, is the program's standard
  // input, output and error and the controlling terminal of a session of
  // its own, and VOSKELT_COM<n> is "-".
  StandardIo,
  // A host of today that starts the door with its drop file: standard I/O
  // as above, both VOSKELT_COM<n> mapped to missing paths, which the door
  // then never uses.
  DropFile,
  // A host that hands the door the caller's loopback TCP connection through
  // a DOOR32.SYS: a copy of `door32Sys` whose line 2 names the connection's
  // descriptor, standard input and output /dev/null, both VOSKELT_COM<n>
  // mapped to missing paths.
  Socket,
};

struct SessionOptions {
  std::string program;                 // the door (or any program) to run
  std::vector<std::string> arguments;  // its arguments, without its name
  Host host = Host::SerialCaller;
  int comPort = 1;  // 1 or 2: which VOSKELT_COM<n> names the line
  // The directory the program runs in; empty: the current one.
  std::string workingDirectory;
  // Environment changes for the program: "NAME=value" replaces NAME,
  // a bare "NAME" removes it. VOSKELT_COM1 and VOSKELT_COM2 are always set
  // afterwards: the chosen one to the line, the other to a missing path.
  std::vector<std::string> environment;
  // true: the program's stdout and stderr are collected; false: they are
  // the session's own (the sysop sees the door's local console). With a
  // standard-I/O host they are the line.
  bool captureConsole = false;
  // The DOOR32.SYS that a socket host hands the connection with.
  std::string door32Sys;
  // The program is killed when it has not ended by then.
  int timeoutMilliseconds = 60'000;
};

struct SessionResult {
  std::string linePath;   // the pseudo-terminal's slave device, or the socket
  std::string lineBytes;  // everything the caller received, in order
  std::string console;    // the program's stdout, when captured
  std::string errors;     // the program's stderr, when captured
  // As left on the line; none if unreadable, and on a socket.
  std::optional<LineSettings> settings;
  // The program's exit status; 128 + signal when a signal ended it.
  int exitStatus = 0;
  bool timedOut = false;
};

// Creates a pseudo-terminal, maps the chosen COM port to its slave (or, for
// a standard-I/O host, to "-" with the slave as the program's standard
// I/O), runs the program and reads the master until the program has ended
// and the line is drained, then reads the line settings while the master
// is still open. A socket host reads the caller's end of its connection
// instead.
// Throws std::system_error when the session cannot be set up or the program
// cannot be started.
SessionResult runSession(const SessionOptions& options);

// The descriptor that a socket host hands the connection over as.
inline constexpr int kHandedSocket = 3;

// One line such as "14400 bps, 8 data bits, parity N, 1 stop bit,
// CLOCAL on, HUPCL off, CRTSCTS off, raw".
std::string describeSettings(const LineSettings& settings);

}  // namespace voskelt::caller
