/*
 * Answers a request for the help or version text without a door run. `main` passes the arguments,
 * joined by blanks, to the first function, which picks one of two fixed texts or none; a text goes
 * on to the second function, whose result becomes the process's exit status, and none sends `main`
 * on to the door. The views returned point at string literals, which last as long as the process,
 * so nobody owns or frees them. Neither function touches the door's state, and both can run before
 * any platform object exists.
 */
#include "state/program_info.h"

#include <unistd.h>

#include <cerrno>

#include "voskelt_version.h"

namespace voskelt {

namespace {

// One string made of adjacent literals, which the language joins without adding anything: a line
// that loses its "\n" runs into the next one. Quotes and backslashes of the printed text need
// escaping, as in the socat example, whose line ends in a printed backslash. The view's length is
// measured up to the first NUL, so a NUL in the text would cut the rest off. The text restates
// what code elsewhere decides, such as the "--drop-file" and "--" words that `main` compares and
// the statuses that `Door::exitStatus` picks, so a change there has to be carried over here by
// hand.
constexpr std::string_view kUsage =
    "Usage: voskelt CONFIG/DOOR-NAME [-- COMMAND [ARGUMENT...]]\n"
    "       voskelt --drop-file PATH DOOR-NAME... [-- COMMAND [ARGUMENT...]]\n"
    "       voskelt --check ARGUMENTS-OF-A-RUN...\n"
    "       voskelt --help | -h | --version\n"
    "\n"
    "A \"Please wait\" door for a PCBoard-style BBS host. The host starts it in the\n"
    "door's directory while a caller is on line; it opens the caller's serial line,\n"
    "shows \"Please wait, NAME, while the DOOR-NAME Door is loaded\" there and on the\n"
    "local console, leaves DTR raised and returns.\n"
    "\n"
    "The arguments, joined by blanks, are the path of the door configuration file\n"
    "(it cannot hold a '/'), then '/' and the door name shown to the caller.\n"
    "With --drop-file, PATH is the host's drop file or the node directory that\n"
    "holds one: DOOR32.SYS, DOOR.SYS, PCBOARD.SYS, DORINFOx.DEF (x the node's one\n"
    "or two letters or digits), CHAIN.TXT, CALLINFO.BBS, SFDOORS.DAT, TRIBBS.SYS,\n"
    "DOORFILE.SR, XTRN.DAT, JUMPER.DAT, CURRUSER.BBS, UTIDOOR.TXT or EXITINFO.BBS,\n"
    "in any case; of the files of one call, those modified within 10 seconds before\n"
    "the newest, the first in that order. The last eleven are told by their name\n"
    "(UTIDOOR.TXT and EXITINFO.BBS by their name alone), the others by their\n"
    "content; no file makes a local login in this form. The rest of the arguments,\n"
    "joined by blanks, is the door name. No door configuration, PCBOARD.DAT or\n"
    "VOSKELT_COM<n> is read. The caller's line is, in this order:\n"
    "the connected TCP socket that line 2 of a DOOR32.SYS names, whatever standard\n"
    "output is (Synchronet without \"stdio\", WWIV, Magicka, Maximus NG; the local\n"
    "echo is then left out where standard output is a terminal, a pipe or a\n"
    "socket); the door's standard output when that is a terminal, a pipe or a\n"
    "socket; any other connected stream socket that line 2 names. A terminal gets\n"
    "its own settings back at the end; the flags of the host's descriptors are\n"
    "never changed; a caller gone, or a socket closed or reset, is the carrier\n"
    "lost.\n"
    "\n"
    "With \"-- COMMAND [ARGUMENT...]\" after the door's words, the door greets,\n"
    "ends as it would, then becomes COMMAND (searched on PATH) in the same\n"
    "process, which gets the host's standard I/O, descriptors, environment,\n"
    "directory, signal dispositions and mask, and none of the door's own. A\n"
    "caller found gone at the door's last look at the line (status 3) gets no\n"
    "COMMAND; one who hangs up after it, while the last bytes are on their way,\n"
    "is not seen: COMMAND starts and meets the hang-up itself. After any other\n"
    "end COMMAND runs. A COMMAND that cannot be started is told to the sysop as\n"
    "a failure is, with status 127 when it is not found, else 126, and no\n"
    "VOSKELT.ERR line.\n"
    "\n"
    "With --check in front of the very arguments of a run (put it in the host's\n"
    "setting, call in, take it out again), the door does everything the run does\n"
    "up to its first write to the caller, then writes, in place of the greeting, a\n"
    "plain report: the door's directory and whether VOSKELT.ERR can be appended\n"
    "there, where a failure's reason would go, the caller file read and the other\n"
    "drop files beside it with their ages, the layout and the facts read (never the\n"
    "password), the caller's line and why it was chosen, COMMAND as found on PATH,\n"
    "and a failure with its step. It goes on the caller's line, or where the run's\n"
    "notices would show when the run fails before the line is open, and on\n"
    "standard error as well where that is not the caller's line. No file is\n"
    "written, no sysop's line sent, no COMMAND started; the status is the run's\n"
    "where it would fail (1, 2, 3), else 126 or 127 where COMMAND could not be\n"
    "started, else 0. Two lines of a report, for a slow door not executable:\n"
    "  Command: ./chess cannot be started: Permission denied (status 126)\n"
    "  Status: 126, the greeting would be sent, but COMMAND would not start\n"
    "\n"
    "Files:\n"
    "  CONFIG          the caller's port (COM1 or COM2), the caller record's path\n"
    "  PCBOARD.SYS     the caller record (any name, as CONFIG gives it), in the\n"
    "                  1988 layout or the newer one (14.x/15.x hosts), or a\n"
    "                  DOOR.SYS, DOOR32.SYS, DORINFOx.DEF, CHAIN.TXT, CALLINFO.BBS,\n"
    "                  SFDOORS.DAT, TRIBBS.SYS, DOORFILE.SR, XTRN.DAT, JUMPER.DAT,\n"
    "                  CURRUSER.BBS, UTIDOOR.TXT or EXITINFO.BBS\n"
    "  PCBOARD.DAT     the caller record's path with DAT for its last three letters;\n"
    "                  read with a 1988 record only\n"
    "  VOSKELT.ERR     in the current directory: one line appended per run that\n"
    "                  ends with status 1\n"
    "\n"
    "Environment:\n"
    "  VOSKELT_COM<n>  the device of COM<n> (unset or empty: /dev/ttyS<n-1>;\n"
    "                  -: the door's standard output)\n"
    "  PCB             /DTE in it: the line opens at the host's opening rate\n"
    "                  when a 1988 caller record asks for it\n"
    "  VOSKELT_SYSOP_LOG\n"
    "                  a file for the sysop's line when neither standard error\n"
    "                  nor a system log can take it (a container, say)\n"
    "  NO_COLOR        set and not empty: no colours on the local console (there\n"
    "                  are none either when standard output is not a terminal)\n"
    "  LC_ALL, LC_CTYPE, LANG\n"
    "                  the first one set and not empty names a UTF-8 locale: PC\n"
    "                  characters (code page 437) show as UTF-8 on the console;\n"
    "                  else each byte outside printable ASCII shows as '?'\n"
    "\n"
    "Each host's setting, as README.md's \"Each host's setting\" gives it (the\n"
    "details in docs/hosts.md, the files in examples/hosts), starts the door in\n"
    "the slow door's directory (CHESS here, in /bbs/doors/chess) and the slow door\n"
    "after \"--\". A host that puts the caller on the door's standard I/O (a\n"
    "pseudo-terminal, set up as a serial line, pipes or a socket), or hands over\n"
    "the caller's socket in DOOR32.SYS, names its drop file with its own\n"
    "placeholder; systemd, xinetd, inetd and socat hand over the connection as\n"
    "standard I/O and write none, so the door reads DOOR.CFG:\n"
    "  Synchronet, started in its Start-up Directory:\n"
    "    voskelt --drop-file %f CHESS -- ./chess %f\n"
    "  ENiGMA, a doors menu's submit entry and the door it leads to:\n"
    "    enigma-menu.hjson\n"
    "  Mystic, menu command D3:\n"
    "    cd /bbs/doors/chess && exec voskelt --drop-file %P CHESS -- ./chess %P\n"
    "  WWIV, a chain's command line (79 characters at most), Exec Mode STDIO:\n"
    "    /bbs/doors/chess/wwiv-door.sh %E\n"
    "  Magicka, the door's Command, magicka= in it set to Magicka's BBS Path:\n"
    "    magicka-door.sh\n"
    "  Maximus NG, xtern_run:\n"
    "    cd /bbs/doors/chess && exec voskelt --drop-file %n CHESS -- ./chess %n\n"
    "  systemd, in WorkingDirectory=, as the user bbs:\n"
    "    voskelt.socket and voskelt@.service\n"
    "  xinetd, inetd, as the user bbs:\n"
    "    xinetd-voskelt\n"
    "  socat, started in /bbs/doors/chess:\n"
    "    VOSKELT_COM1=- VOSKELT_COM2=- socat TCP-LISTEN:2323,reuseaddr,fork \\\n"
    "      EXEC:'voskelt DOOR.CFG/CHESS -- ./chess',nofork\n"
    "icy_board: a script as the door's path, in docs/hosts.md. The user bbs and\n"
    "the door's directory, writable by the user the door runs as, come first: the\n"
    "README's commands.\n"
    "A host that passes no path and writes only PCBOARD.SYS:\n"
    "  VOSKELT_COM1=- voskelt NODE1.CFG/CHESS\n"
    "started in the door's directory, NODE1.CFG naming that node's PCBOARD.SYS.\n"
    "The newer record such hosts write needs no PCBOARD.DAT; a 1988 one still\n"
    "does.\n"
    "\n"
    "Exit status:\n"
    "  0  the greeting was sent\n"
    "  1  an error was reported and logged\n"
    "  2  the configured port name was refused\n"
    "  3  the caller's carrier was lost\n"
    "  126  COMMAND could not be started; 127: it was not found (once it has\n"
    "       started, its own status is the run's)\n"
    "\n"
    "A failure, or a refused port name, is told on standard error in one line that\n"
    "names the file or device and the system's reason, unless standard error is\n"
    "the caller's line or goes nowhere: then in the system log, as voskelt[PID],\n"
    "or else in the file VOSKELT_SYSOP_LOG names.\n"
    "\n"
    "Only the single argument --help, -h or --version gives this text or the\n"
    "version; every other command line is a door run, or its check with --check\n"
    "first.\n"
    "\n"
    "More: the voskelt(1) manual page; README.md, docs/hosts.md and examples/hosts\n"
    "in share/doc/voskelt.\n";

// `VOSKELT_VERSION` has to expand to a string literal, since it is joined with its neighbours at
// compile time; a bare number would not compile. It stands between "voskelt " and the line end, so
// it should bring neither a blank nor a newline of its own.
constexpr std::string_view kVersion =
    "voskelt " VOSKELT_VERSION
    "\n"
    "Copyright (c) 2026 the voskelt authors\n"
    "License MIT: the LICENSE file, or copyright in share/doc/voskelt.\n"
    "This is free software: you may use, change and pass it on. It comes with\n"
    "no warranty.\n";

}  // namespace

// The comparison covers the whole joined text, which is how a request is told from a run that
// merely contains such a word: `voskelt --help CHESS` arrives as "--help CHESS" and matches
// nothing. Case and blanks count too, so "--HELP" or a quoted " --help" is no request. With no
// arguments the text is empty and also matches nothing. The optional keeps "no request" apart from
// a text, so `main` can test it directly.
std::optional<std::string_view> programInfoText(std::string_view commandText) {
  if (commandText == "--help" || commandText == "-h") return kUsage;
  if (commandText == "--version") return kVersion;
  return std::nullopt;
}

// The view comes by value, so the loop can shorten it as a record of what is still to be written,
// while the caller's view stays as it was. `write` is used without a stdio buffer, so nothing is
// left to flush when `main` returns.
int showProgramInfo(std::string_view text) {
  while (!text.empty()) {
    // A single call may take fewer bytes than offered, on a pipe for instance, and the usage is
    // several thousand bytes long. If 5000 bytes are left and 4096 are taken, the next round
    // offers the remaining 904.
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    // A signal that interrupts the call before any byte is taken leaves the text unchanged, so the
    // same bytes are offered again. `errno` means something only after a negative result, hence
    // the order of the two tests.
    if (written < 0 && errno == EINTR) continue;
    // Any other error ends with status 1, and what was written before it stays written. Zero is
    // included because a call that takes nothing would otherwise repeat without end.
    if (written <= 0) return 1;
    // `written` is above zero here and at most the size offered, so the cast loses nothing and the
    // prefix is never longer than the view.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  // An empty text comes straight here, with no call to `write`.
  return 0;
}

}  // namespace voskelt
