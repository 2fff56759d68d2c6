#!/bin/sh
# WWIV: the chain's script, which greets the caller and then starts CHESS.
# A chain's command line holds 79 characters at most, and this one names the
# door's directory once, as the script's place:
#
#   Command line: /bbs/doors/chess/wwiv-door.sh %E
#   Exec Mode: STDIO
#
# WWIV puts door32.sys's path for %E and runs the line with /bin/bash -c in
# its own directory: the cd puts VOSKELT.ERR beside CHESS, which starts there.
# WWIV's pseudo-terminal is standard error too, so voskelt's line saying
# what failed goes to the system log.
cd /bbs/doors/chess || exit 1
exec /usr/bin/voskelt --drop-file "$1" CHESS -- ./chess "$1"
