#!/bin/sh
# Prints why each skipped test of the ctest run now ending was skipped: ctest
# names skipped tests but shows their output only with -V. ctest runs this in
# the build tree after the tests (CTestCustom.cmake), while its log is still
# LastTest.log.tmp.
log=Testing/Temporary/LastTest.log.tmp
[ -f "$log" ] || exit 0
awk '
/^[0-9]+\/[0-9]+ Test: / {
  test = $0
  sub(/^[0-9]+\/[0-9]+ Test: /, "", test)
  sub(/  # .*/, "", test)
}
# GoogleTest: "file:line: Skipped", the reason, then "[  SKIPPED ] name".
/: Skipped$/ { reason = ""; inSkip = 1; next }
inSkip && /^\[  SKIPPED \]/ {
  inSkip = 0
  reasons = reasons sprintf("  %s: %s\n", test, reason == "" ? "(no reason given)" : reason)
  next
}
inSkip { reason = reason == "" ? $0 : reason " " $0; next }
# The real-line test says so itself.
/^real-line: skipped: / { reasons = reasons sprintf("  %s: %s\n", test, substr($0, 21)) }
END { if (reasons != "") printf "Why tests were skipped:\n%s", reasons }
' "$log"
exit 0
