#!/usr/bin/env python3
"""The door on real tty drivers with modem lines.

Boots Debian's kernel under QEMU (software emulation) with a software USB
link: cdc-acm's /dev/ttyACM0 is the door's line, g_serial's /dev/ttyGS0 the
caller's end, and usbmon shows every request the line makes on the link.
The last scenario puts the door on the guest's /dev/ttyS1, an emulated
16550 of the kernel's 8250 driver, whose far end is a file here.
guest_init.sh runs the scenarios in one boot; this judges what it reports.
The host opens no serial device: the guest's serial ports are plain files.
Exits 77 (skipped) where QEMU, a static busybox or the kernel is missing,
unless VOSKELT_REQUIRE_REAL_LINE=1 makes that a failure.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import termios
import time
from pathlib import Path

SKIPPED = 77
HERE = Path(__file__).resolve().parent
MISSING_PORTS = HERE.parent.parent / "tools" / "harness" / "missing_ports.env"
# dummy_hcd joins the USB host and device sides; the rest come as
# dependencies. cdc_acm is loaded before the gadget so it binds at once.
ROOT_MODULES = ["usbmon", "dummy_hcd", "cdc_acm", "usb_f_acm", "g_serial"]
DOOR_FILES = ["DOOR.CFG", "PCBOARD.SYS", "PCBOARD.DAT", "LOCAL.CFG", "LOCAL.SYS"]


def esc(tail):
    return b"\x1b[" + tail + b"m"


# What the sample remote caller (DEMO, ANSI graphics) receives for CHESS.
GREETING = (b"\f" + esc(b"1;32;40") + b"Please wait, " + esc(b"1;37;40") + b"DEMO"
            + esc(b"1;32;40") + b", while the " + esc(b"1;33;40") + b"CHESS"
            + esc(b"1;35;40") + b" Door " + esc(b"1;32;40") + b"is loaded\r\n"
            + esc(b"1;36;40") + b"(Approx:" + esc(b"1;31;40") + b" 15 - 45 "
            + esc(b"1;36;40") + b"seconds) . . . .\r\n")
# SET_LINE_CODING for 14400 bps, one stop bit, no parity, 8 data bits.
LINE_CODING_14400_8N1 = struct.pack("<IBBB", 14400, 0, 0, 8)
CDC_SET_LINE_CODING = 0x20
CDC_SET_CONTROL_LINE_STATE = 0x22
DTR = 0x01
# A UART's line control register: bits 0-1 the word length (3: 8 bits), bit
# 2 two stop bits, bit 3 parity on; the bits above do not count without
# parity. DTR is bit 0 of its modem control register.
LCR_FRAMING = 0x0F
LCR_8N1 = 0x03
MCR_DTR = 0x01
# The door's close: at 14400 bps the greeting takes an eighth of a second,
# and the drain's margin alone is two seconds.
PROMPT_CLOSE_SECONDS = 1.5


def coding_text(coding):
    if len(coding) != 7:
        return coding.hex()
    rate, stop_code, parity, data_bits = struct.unpack("<IBBB", coding)
    stop_bits = ["1", "1.5", "2"][stop_code] if stop_code < 3 else f"code {stop_code}"
    return f"{rate} bps, {data_bits} data bits, parity {'NOEMS'[parity % 5]}, {stop_bits} stop"


def unavailable(reason):
    if os.environ.get("VOSKELT_REQUIRE_REAL_LINE") == "1":
        print(f"real-line: {reason} (VOSKELT_REQUIRE_REAL_LINE=1 makes this a failure)")
        sys.exit(1)
    print(f"real-line: skipped: {reason}")
    sys.exit(SKIPPED)


# ---- ELF: a static program, and a module's .modinfo -------------------------

def is_static(path):
    data = Path(path).read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        return False
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    pt_interp = 3
    return all(struct.unpack_from("<I", data, phoff + i * phentsize)[0] != pt_interp
               for i in range(phnum))


def module_depends(path):
    data = path.read_bytes()
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def section(index):
        name, _, _, _, offset, size = struct.unpack_from("<IIQQQQ", data, shoff + index * shentsize)
        return name, data[offset:offset + size]

    names = section(shstrndx)[1]
    for index in range(shnum):
        name, body = section(index)
        if names[name:names.index(b"\0", name)] == b".modinfo":
            for entry in body.split(b"\0"):
                if entry.startswith(b"depends="):
                    return [d for d in entry[len(b"depends="):].decode().split(",") if d]
    return []


def module_load_order(modules_dir):
    by_name = {p.stem.replace("-", "_"): p for p in modules_dir.rglob("*.ko")}
    order = []

    def visit(name):
        name = name.replace("-", "_")
        if name in order:
            return
        if name not in by_name:
            unavailable(f"the kernel has no module {name}")
        for dependency in module_depends(by_name[name]):
            visit(dependency)
        order.append(name)

    for name in ROOT_MODULES:
        visit(name)
    return [(name, by_name[name]) for name in order]


# ---- the initramfs, a newc cpio archive written directly ---------------------

class Cpio:
    def __init__(self):
        self.data = bytearray()
        self.inode = 0

    def _entry(self, name, mode, body=b""):
        self.inode += 1
        fields = [self.inode, mode, 0, 0, 1, 0, len(body), 0, 0, 0, 0, len(name) + 1, 0]
        self.data += b"070701" + b"".join(b"%08X" % field for field in fields)
        self.data += name.encode() + b"\0"
        self.data += b"\0" * (-len(self.data) % 4) + body
        self.data += b"\0" * (-len(self.data) % 4)

    def directory(self, name):
        self._entry(name, 0o040755)

    def file(self, name, body, mode=0o755):
        self._entry(name, 0o100000 | mode, body)

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return bytes(self.data)


def build_initramfs(busybox, modules, programs, examples):
    cpio = Cpio()
    for directory in ["bin", "dev", "proc", "sys", "tmp", "modules", "door"]:
        cpio.directory(directory)
    cpio.file("init", (HERE / "guest_init.sh").read_bytes())
    cpio.file("missing_ports.env", MISSING_PORTS.read_bytes(), 0o644)
    cpio.file("bin/busybox", Path(busybox).read_bytes())
    for name, path in programs.items():
        cpio.file(name, Path(path).read_bytes())
    for name in DOOR_FILES:
        cpio.file("door/" + name, (examples / name).read_bytes(), 0o644)
    for name, path in modules:
        cpio.file(f"modules/{name}.ko", path.read_bytes(), 0o644)
    cpio.file("modules/order", "".join(name + "\n" for name, _ in modules).encode(), 0o644)
    return cpio.finish()


# ---- what the guest reports --------------------------------------------------

class Scenario:
    def __init__(self, name):
        self.name = name
        self.status = None
        self.caller = b""
        self.requests = []  # (bRequest, wValue, data) of class requests to the line
        self.bulk_out = 0  # bytes sent towards the caller
        self.stderr = []
        self.log = []  # the error log's lines after the run
        self.seconds = None

    def line_states(self):
        return [value for request, value, _ in self.requests
                if request == CDC_SET_CONTROL_LINE_STATE]

    def line_codings(self):
        return [data for request, _, data in self.requests if request == CDC_SET_LINE_CODING]


def parse_usbmon(scenario, line):
    # URB tag, time, event, type:bus:device:endpoint, then the setup packet
    # ("s" bmRequestType bRequest wValue wIndex wLength) or the status, the
    # length and "=" with the first bytes of data.
    fields = line.split()
    kind = fields[3].split(":")[0]
    data = bytes.fromhex("".join(fields[fields.index("=") + 1:])) if "=" in fields else b""
    if kind == "Co" and fields[4] == "s" and fields[5] == "21":
        scenario.requests.append((int(fields[6], 16), int(fields[7], 16), data))
    elif kind == "Bo":
        scenario.bulk_out += int(fields[5])


def parse_report(text):
    scenarios, current, done, guest = {}, None, False, ""
    for line in text.replace("\r", "").splitlines():
        word, _, rest = line.partition(" ")
        if word == "guest":
            guest = rest
        elif word == "scenario":
            current = scenarios.setdefault(rest, Scenario(rest))
        elif word == "status":
            current.status = int(rest)
        elif word == "took":
            started, ended = (float(field) for field in rest.split())
            current.seconds = ended - started
        elif word == "log":
            current.log.append(rest)
        elif word == "caller":
            current.caller = bytes.fromhex(rest)
        elif word == "usb":
            parse_usbmon(current, rest)
        elif word == "stderr":
            current.stderr.append(rest)
        elif word == "done":
            done = True
        elif word == "fatal":
            raise SystemExit(f"real-line: the guest failed: {rest}")
    return scenarios, done, guest


# ---- the judgement -----------------------------------------------------------

def tracer_summary(scenario):
    for line in scenario.stderr:
        found = re.match(r"line-tracer: after \w+ \d+ on \S+ \((\d+) bytes\) the command "
                         r"exited (\d+); (\d+) more", line)
        if found:
            return tuple(int(group) for group in found.groups())
    return None


def stderr_fields(scenario, word):
    """The fields of the scenario's standard error line that starts with word."""
    for line in scenario.stderr:
        fields = line.split()
        if fields and fields[0] == word:
            return fields[1:]
    return None


def settings_problems(fields):
    """What is wrong with line-control's "settings" fields for 14400 8N1."""
    if not fields or len(fields) != 7:
        return [f"no settings read back: {fields}"]
    ospeed, ispeed = int(fields[0]), int(fields[1])
    cflag, iflag, oflag, lflag = (int(field, 16) for field in fields[2:6])
    problems = []
    wanted = [(ospeed == 14400 and ispeed == 14400, f"rate {ospeed}/{ispeed}"),
              (cflag & termios.CSIZE == termios.CS8, "not 8 data bits"),
              (not cflag & termios.PARENB, "parity on"),
              (not cflag & termios.CSTOPB, "two stop bits"),
              (cflag & termios.CLOCAL, "CLOCAL off"),
              (not cflag & termios.HUPCL, "HUPCL on"),
              (not cflag & termios.CRTSCTS, "CRTSCTS on"),
              (not iflag & (termios.IXON | termios.IXOFF), "software flow control on"),
              (not oflag & termios.OPOST, "OPOST on"),
              (not lflag & (termios.ICANON | termios.ECHO | termios.ISIG), "not raw")]
    problems += [text for condition, text in wanted if not condition]
    return problems


def settings_text(fields):
    if not fields or len(fields) != 7:
        return "none"
    cflag = int(fields[2], 16)
    return (f"{fields[0]} bps, {'8' if cflag & termios.CSIZE == termios.CS8 else '?'} data bits, "
            f"{'HUPCL' if cflag & termios.HUPCL else 'no HUPCL'}, "
            f"{'CLOCAL' if cflag & termios.CLOCAL else 'no CLOCAL'}")


# TIOCMGET's bits; Python's termios lacks OUT2.
MODEM_LINES = [("DTR", termios.TIOCM_DTR), ("RTS", termios.TIOCM_RTS), ("CTS", termios.TIOCM_CTS),
               ("CD", termios.TIOCM_CAR), ("DSR", termios.TIOCM_DSR), ("OUT2", 0x4000)]


def modem_lines_text(lines):
    return "|".join(name for name, bit in MODEM_LINES if lines & bit) or "none"


def judge(scenarios, uart_bytes):
    """Yields (name, problems, facts) for each scenario, in the guest's order."""
    def get(name):
        return scenarios.get(name) or Scenario(name)

    def dtr_states(scenario):
        return " ".join(f"{value:#06x}" for value in scenario.line_states()) or "none"

    def dtr_drops(scenario):
        return [value for value in scenario.line_states() if value & DTR == 0]

    def check(problems, condition, text):
        if not condition:
            problems.append(text)

    s = get("hupcl-close")
    p = []
    check(p, s.status == 0, f"status {s.status}")
    check(p, dtr_drops(s), "no DTR drop seen at the close: the stage could not see one")
    yield s.name, p, f"line states {dtr_states(s)}"

    s = get("local-login")
    p = []
    check(p, s.status == 0, f"status {s.status}, not 0")
    check(p, s.bulk_out == 0, f"{s.bulk_out} bytes written to the line")
    check(p, not dtr_drops(s), "DTR dropped")
    check(p, s.line_states() and s.line_states()[-1] & DTR, "DTR not raised")
    check(p, dtr_drops(get("hupcl-close")), "DTR was not low before the run")
    yield s.name, p, f"line states {dtr_states(s)}, {s.bulk_out} bytes on the link"

    s = get("caller-present")
    p = []
    check(p, s.status == 0, f"status {s.status}, not 0")
    check(p, s.caller == GREETING, f"the caller received {s.caller!r}")
    check(p, s.bulk_out == len(GREETING), f"{s.bulk_out} bytes on the link")
    check(p, not dtr_drops(s), "a line state with DTR low")
    codings = s.line_codings()
    check(p, codings and codings[-1] == LINE_CODING_14400_8N1,
          f"line codings {[coding_text(c) for c in codings]}, not 14400 8N1 last")
    yield s.name, p, (f"{len(s.caller)} greeting bytes received; line coding "
                      f"{coding_text(codings[-1]) if codings else 'none'}; "
                      f"line states {dtr_states(s)}")

    s = get("caller-absent")
    p = []
    check(p, s.status == 3, f"status {s.status}, not 3")
    check(p, s.bulk_out == 0, f"{s.bulk_out} bytes written to the line")
    yield s.name, p, f"{s.bulk_out} bytes on the link"

    s = get("carrier-drop")
    p = []
    summary = tracer_summary(s)
    check(p, s.status == 3, f"status {s.status}, not 3")
    check(p, summary is not None, "the tracer did not stop the door: " + " | ".join(s.stderr))
    if summary:
        written, command_status, later_writes = summary
        check(p, command_status == 0, f"dropping the carrier failed: {s.stderr}")
        check(p, later_writes == 0, f"{later_writes} writes after the drop")
        check(p, s.bulk_out == written,
              f"{s.bulk_out} bytes on the link, the door wrote {written} before the drop")
    check(p, GREETING.startswith(s.caller) and len(s.caller) < len(GREETING),
          f"the caller received {s.caller!r}, not a part of the greeting")
    yield s.name, p, (f"{s.bulk_out} bytes on the link before the drop, "
                      f"{len(s.caller)} received")

    s = get("dtr-raise")
    p = []
    summary = tracer_summary(s)
    states = s.line_states()
    check(p, s.status == 0, f"status {s.status}, not 0")
    check(p, summary is not None and summary[1] == 0,
          "the tracer did not lower DTR: " + " | ".join(s.stderr))
    check(p, dtr_drops(s), "DTR was never low")
    check(p, states and states[-1] & DTR and any(v & DTR == 0 for v in states[:-1]),
          "no DTR raise after DTR was lowered")
    yield s.name, p, f"line states {dtr_states(s)}"

    s = get("second-node")
    p = []
    check(p, s.status == 0, f"status {s.status}, not 0")
    check(p, s.caller == GREETING, f"the caller received {s.caller!r}")
    check(p, s.bulk_out == len(GREETING), f"{s.bulk_out} bytes on the link")
    yield s.name, p, f"{len(s.caller)} greeting bytes received, standard output on a second node"

    s = get("uart")
    p = []
    before = stderr_fields(s, "before") or []
    registers = stderr_fields(s, "registers") or []
    driver = stderr_fields(s, "driver") or []
    settings = stderr_fields(s, "settings") or []
    lcr = int(registers[1], 16) if len(registers) == 4 else None
    mcr = int(registers[3], 16) if len(registers) == 4 else None
    lines = int(settings[-1], 16) if len(settings) == 8 else None
    check(p, len(before) == 2 and not int(before[1], 16) & MCR_DTR,
          f"DTR was not low before the run: {before}")
    check(p, s.status == 0, f"status {s.status}, not 0")
    check(p, not s.log, f"error log {s.log}")
    check(p, s.seconds is not None and s.seconds < PROMPT_CLOSE_SECONDS,
          f"the run took {s.seconds} s")
    check(p, uart_bytes == GREETING, f"the UART's far end received {uart_bytes!r}")
    check(p, lcr is not None and lcr & LCR_FRAMING == LCR_8N1, f"line control register {registers}")
    check(p, mcr is not None and mcr & MCR_DTR, f"DTR low in the modem control register {registers}")
    check(p, driver and "DTR" in driver[-1].split("|"), f"the driver shows no DTR: {driver}")
    p += settings_problems(settings[:7])
    check(p, lines is not None and lines & termios.TIOCM_DTR,
          f"TIOCMGET from a second open: {settings}")
    yield s.name, p, (f"status {s.status} after {s.seconds or 0:.2f} s, no log line; "
                      f"{len(uart_bytes)} greeting bytes on the far end; registers before: "
                      f"mcr {' '.join(before[1:])}, after: {' '.join(registers)}; read back "
                      f"{settings_text(settings[:7])}, TIOCMGET {modem_lines_text(lines or 0)}; "
                      f"driver: {' '.join(driver[1:])}")


# ---- the run -----------------------------------------------------------------

def find_pieces(arguments):
    if arguments.unavailable:
        unavailable(arguments.unavailable)
    qemu = shutil.which("qemu-system-x86_64")
    if not qemu:
        unavailable("qemu-system-x86_64 is not installed (Debian: qemu-system-x86)")
    busybox = next((p for p in ["/bin/busybox", "/usr/bin/busybox"] if os.path.exists(p)), None)
    if not busybox or not is_static(busybox):
        unavailable("no statically linked busybox (Debian: busybox-static)")
    cache = os.environ.get("VOSKELT_REAL_LINE_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
        "voskelt", "real-line")
    kernels = sorted(Path(cache, "kernel", "boot").glob("vmlinuz-*"))
    if not kernels:
        unavailable(f"no kernel unpacked in {cache} (run tests/real_line/fetch-kernel)")
    kernel = kernels[-1]
    version = kernel.name[len("vmlinuz-"):]
    modules = Path(cache, "kernel", "lib", "modules", version)
    for program in [arguments.door, arguments.tracer, arguments.control]:
        if not is_static(program):
            unavailable(f"{program} is not linked statically")
    return qemu, busybox, kernel, modules, version


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--door")
    parser.add_argument("--tracer")
    parser.add_argument("--control")
    parser.add_argument("--examples", type=Path)
    parser.add_argument("--work", type=Path)
    parser.add_argument("--unavailable", help="skip (or fail) with this reason")
    arguments = parser.parse_args()
    started = time.monotonic()
    qemu, busybox, kernel, modules_dir, version = find_pieces(arguments)

    work = arguments.work
    work.mkdir(parents=True, exist_ok=True)
    modules = module_load_order(modules_dir)
    programs = {"door/voskelt": arguments.door, "bin/line-tracer": arguments.tracer,
                "bin/line-control": arguments.control}
    initramfs = work / "initramfs.cpio"
    initramfs.write_bytes(build_initramfs(busybox, modules, programs, arguments.examples))
    console, uart, report = work / "console.log", work / "uart.log", work / "report.log"
    for path in (console, uart, report):
        path.unlink(missing_ok=True)

    print(f"real-line: Linux {version} under QEMU (TCG); modules "
          + " ".join(name for name, _ in modules), flush=True)
    booted = time.monotonic()
    command = [qemu, "-accel", "tcg", "-m", "256", "-nodefaults", "-display", "none",
               "-no-reboot", "-kernel", str(kernel), "-initrd", str(initramfs),
               "-serial", f"file:{console}", "-serial", f"file:{uart}",
               "-serial", f"file:{report}",
               "-append", "console=ttyS0 quiet panic=-1"]
    try:
        subprocess.run(command, check=True, timeout=180, stdin=subprocess.DEVNULL)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as failure:
        print(f"real-line: QEMU: {failure}; the guest's console is in {console}")
        return 1
    guest_seconds = time.monotonic() - booted

    scenarios, done, guest = parse_report(report.read_text(errors="replace"))
    print(f"real-line: guest {guest}")
    failed = 0 if done else 1
    if not done:
        print(f"real-line: the guest stopped early; its console is in {console}")
    uart_bytes = uart.read_bytes() if uart.exists() else b""
    for name, problems, facts in judge(scenarios, uart_bytes):
        if name not in scenarios:
            problems = ["not run"]
        failed += bool(problems)
        print(f"{'FAIL' if problems else 'ok  '} {name:15} {'; '.join(problems) or facts}")
    print(f"real-line: {'failed' if failed else 'passed'}; guest {guest_seconds:.1f} s, "
          f"total {time.monotonic() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
