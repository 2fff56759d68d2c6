#!/bin/busybox sh
# /init of the real-line guest. The door's line is /dev/ttyACM0 (cdc-acm),
# joined through dummy_hcd to /dev/ttyGS0 (g_serial), the caller's end; in
# the last scenario it is /dev/ttyS1, a 16550 of the kernel's 8250 driver,
# whose far end is a file on the host. ttyS0 is the console. Each scenario
# reports on ttyS2, for the host to judge: the status, the time it took,
# the bytes the caller received, the link's control and bulk-out requests
# as usbmon saw them, and the error log's lines.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t debugfs debugfs /sys/kernel/debug
while read -r module; do
  insmod "/modules/$module.ko" || echo "real-line guest: insmod $module failed"
done </modules/order

line=/dev/ttyACM0
caller_end=/dev/ttyGS0
# COM2 to the suite's missing path, COM1 to the line.
set -a
. /missing_ports.env
set +a
export VOSKELT_COM1=$line
uart=/dev/ttyS1
exec 3>/dev/ttyS2
report() { echo "$*" >&3; }
# The console's device, and the 8250 driver's view of the door's UART.
report "guest console $(cat /sys/class/tty/console/active);" \
  "8250 $(grep -q '^8250 ' /proc/modules && echo module || echo built in);" \
  "$(grep '^1: ' /proc/tty/driver/serial)"

waited=0
while [ ! -c $line ] || [ ! -c $caller_end ]; do
  waited=$((waited + 1))
  if [ $waited -gt 100 ]; then
    report "fatal $line or $caller_end did not appear"
    poweroff -f
  fi
  sleep 0.1
done
# The caller's end keeps these settings from one open to the next.
stty -F $caller_end raw -echo

size() { wc -c <"$1"; }

# Waits until neither the capture nor the caller's bytes grow any more.
settle() {
  previous=
  while :; do
    sleep 0.1
    now="$(size /tmp/usb) $(size /tmp/caller)"
    [ "$now" = "$previous" ] && return
    previous=$now
  done
}

# scenario NAME CALLER COMMAND...: CALLER is present (a reader holds the
# caller's end open), absent, or - (the line is left as it is). COMMAND runs
# in the door's directory while usbmon watches the link.
scenario() {
  name=$1 caller=$2
  shift 2
  : >/tmp/caller
  caller_pid=
  case $caller in
    present)
      cat $caller_end >/tmp/caller &
      caller_pid=$!
      line-control carrier $line on ;;
    absent) line-control carrier $line off ;;
  esac
  export caller_pid
  # Opened here, before the command starts, so no request escapes it.
  exec 4</sys/kernel/debug/usb/usbmon/0u
  cat <&4 >/tmp/usb &
  capture=$!
  started=$(cut -d ' ' -f 1 /proc/uptime)
  (cd /door && "$@") >/tmp/out 2>/tmp/err
  status=$?
  ended=$(cut -d ' ' -f 1 /proc/uptime)
  settle
  kill $capture $caller_pid 2>/dev/null
  wait
  exec 4<&-
  report "scenario $name"
  report "status $status"
  report "took $started $ended"
  report "caller $(od -An -v -tx1 /tmp/caller | tr -d ' \n')"
  grep ' S [CB]o:' /tmp/usb | sed 's/^/usb /' >&3
  sed 's/^/stdout /' /tmp/out >&3
  sed 's/^/stderr /' /tmp/err >&3
  if [ -e /door/VOSKELT.ERR ]; then
    sed 's/^/log /' /door/VOSKELT.ERR >&3
    rm /door/VOSKELT.ERR
  fi
  report "end"
}

# A UART register of ttyS1 (base 0x2f8), read without opening the line.
register() {
  dd if=/dev/port bs=1 skip=$((0x2f8 + $1)) count=1 2>/dev/null | od -An -tx1 | tr -d ' '
}

# The door on the 8250 line, which starts at another rate and with HUPCL
# set, so DTR is low before the run; then what the door left: the line control and modem control
# registers (8N1 is 03; DTR is bit 0), the driver's count of bytes sent
# and its modem lines, and through a second open the settings and TIOCMGET.
door_on_uart() {
  echo "before mcr $(register 4)" >&2
  env VOSKELT_COM1=$uart ./voskelt DOOR.CFG/CHESS
  door_status=$?
  echo "registers lcr $(register 3) mcr $(register 4)" >&2
  echo "driver $(grep '^1: ' /proc/tty/driver/serial)" >&2
  line-control show $uart >&2
  return $door_status
}

# The order matters: the HUPCL close leaves DTR low for the local login,
# and the line is at another rate before the first run that sets it.
scenario hupcl-close - line-control hupcl-close $line
scenario local-login - ./voskelt LOCAL.CFG/CHESS
stty -F $line 9600
scenario caller-present present ./voskelt DOOR.CFG/CHESS
scenario caller-absent absent ./voskelt DOOR.CFG/CHESS
scenario carrier-drop present line-tracer write $line 2 \
  'kill $caller_pid && line-control carrier /dev/ttyACM0 off' ./voskelt DOOR.CFG/CHESS
scenario dtr-raise present line-tracer close $line 1 \
  'line-control lower-dtr /dev/ttyACM0' ./voskelt DOOR.CFG/CHESS
# Standard output on a second node of the line's device (the same major and
# minor): still the caller's line, so the greeting arrives once.
mknod /tmp/line-node c $(tr : ' ' </sys/class/tty/ttyACM0/dev)
scenario second-node present sh -c './voskelt DOOR.CFG/CHESS >/tmp/line-node'
stty -F $uart 9600
line-control hupcl-close $uart
scenario uart - door_on_uart
report "done"
poweroff -f
