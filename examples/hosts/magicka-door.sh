#!/bin/sh
# Magicka: the door's script, which greets the caller and then starts CHESS.
# In doors.ini:
#
#   [CHESS]
#   Command = /bbs/doors/chess/magicka-door.sh
#   Stdio = true
#
# Set magicka= below to Magicka's BBS Path (bbs.ini, [paths]): Magicka writes
# door32.sys in node<N> there. It passes the node number, then its socket,
# in either mode: with Stdio = true as the script's arguments, on a
# pseudo-terminal; with Stdio = false appended to the command, which a shell
# runs beside Magicka's own standard output. Either way the script starts
# wherever Magicka was started: the cd puts VOSKELT.ERR beside CHESS, which
# starts there. voskelt's line saying what failed goes to Magicka's standard
# error.
magicka=/home/magicka/MagickaBBS
node="$1"
cd /bbs/doors/chess || exit 1
exec /usr/bin/voskelt --drop-file "$magicka/node$node/door32.sys" CHESS -- \
  ./chess "$magicka/node$node/door32.sys"
