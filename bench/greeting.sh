#!/bin/sh
# The door's greeting as a sysop might print it from a shell script instead:
# the same bytes to the caller's line and to the console, with the names of
# the sample files written in. The bench holds its bytes to the door's.
#
#   greeting.sh remote LINE    a remote caller (DEMO) on the line LINE
#   greeting.sh local          a local login (SYSOP): the console only

line() {
  printf '\f\033[1;32;40mPlease wait, \033[1;37;40m%s\033[1;32;40m, while the \033[1;33;40mCHESS\033[1;35;40m Door \033[1;32;40mis loaded\r\n\033[1;36;40m(Approx:\033[1;31;40m 15 - 45 \033[1;36;40mseconds) . . . .\r\n' "$1"
}

console() {
  printf '\033[93;40m\033[92;40mPlease wait, \033[93;40m\033[97;40m%s\033[93;40m\033[92;40m, while the \033[93;40m\033[93;40mCHESS\033[93;40m\033[95;40m Door \033[93;40m\033[92;40mis loaded\n\033[93;40m\033[96;40m(Approx:\033[93;40m\033[91;40m 15 - 45 \033[93;40m\033[96;40mseconds) . . . .\n\033[93;40m\033[0m' "$1"
}

case $1 in
  remote) line DEMO >"$2" && console DEMO ;;
  local) console SYSOP ;;
  *) echo "usage: greeting.sh remote LINE | greeting.sh local" >&2; exit 2 ;;
esac
