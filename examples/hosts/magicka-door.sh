#!/bin/sh
# Magicka: the door's script, which greets the caller and then starts CHESS.
# In doors.ini:
#
#   [CHESS]
#   Command = /bbs/doors/chess/magicka-door.sh
#   Stdio = true
#
# Magicka passes the node number, then its socket (unused with Stdio = true),
# and writes door32.sys in node<N> of its own directory, the one set below.
# It starts the script in that directory too: the cd puts VOSKELT.ERR beside
# CHESS, which starts there. voskelt's line saying what failed goes to
# Magicka's standard error.
magicka=/home/magicka/MagickaBBS
node="$1"
cd /bbs/doors/chess || exit 1
exec /usr/bin/voskelt --drop-file "$magicka/node$node/door32.sys" CHESS -- \
  ./chess "$magicka/node$node/door32.sys"
