// Measures what one run of the door costs next to the cheapest process
// (/bin/true) and next to a shell script that prints the same greeting.
//
// The bench makes two pseudo-terminals once, the caller's line and the
// sysop's console, holds their slaves open and reads both masters after
// each run, so no run pays for setting a terminal up, for a full buffer or
// for a reader woken by its writes (a modem drains its UART without waking
// anyone per byte). The kinds of run are interleaved: every round runs each
// kind once, in an order shuffled per round, and the figures are medians of
// the ratios within a round (the paired runs share the machine's state of
// the moment). Peak memory comes from /usr/bin/time -v, system calls from
// strace -f. The host files are copies of examples/.
//
// Every run's exit status and every byte it sent to the line and the console
// are checked, so a fast run that did the wrong thing cannot pass.
//
// Exit status: 0 when every target is met, 1 when one is missed, 2 when the
// measurement itself failed.

#include <elf.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "harness/environment.h"
#include "harness/escape.h"
#include "harness/program.h"
#include "harness/pseudo_terminal.h"

namespace {

namespace fs = std::filesystem;
namespace harness = voskelt::harness;
using SteadyClock = std::chrono::steady_clock;

// The folder of host files, removed at any exit.
fs::path gHostFolder;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void removeHostFolder() {
  std::error_code ignored;
  if (!gHostFolder.empty()) fs::remove_all(gHostFolder, ignored);
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "door_bench: %s\n", message.c_str());
  removeHostFolder();
  std::exit(2);
}

std::string readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

// The sample files of examples/, copied into a fresh folder.
fs::path makeHostFolder(const fs::path& examples) {
  char pattern[] = "/tmp/voskelt-bench.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) die(std::string("mkdtemp: ") + std::strerror(errno));
  gHostFolder = fs::canonical(pattern);
  for (const char* name : {"DOOR.CFG", "LOCAL.CFG", "PCBOARD.SYS", "LOCAL.SYS", "PCBOARD.DAT"}) {
    std::error_code failed;
    fs::copy_file(examples / name, gHostFolder / name, failed);
    if (failed) die("cannot copy " + (examples / name).string() + ": " + failed.message());
  }
  return gHostFolder;
}

// What has arrived at a master: at least `bytes` unless `timeout` passes
// first, and whatever else is there by then.
std::string arrived(const harness::PseudoTerminal& pty, std::size_t bytes,
                    std::chrono::milliseconds timeout) {
  std::string received;
  const auto deadline = SteadyClock::now() + timeout;
  harness::readAvailable(pty.master(), received);
  while (received.size() < bytes && SteadyClock::now() < deadline) {
    pollfd ready{pty.master(), POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
    harness::readAvailable(pty.master(), received);
  }
  return received;
}

struct Options {
  std::string door = VOSKELT_DOOR_PATH;
  std::string script = VOSKELT_BENCH_DIR "/greeting.sh";
  std::string examples = VOSKELT_EXAMPLES_DIR;
  std::string shell = "/bin/sh";
  std::string trueProgram = "/bin/true";
  std::string timeProgram = "/usr/bin/time";
  std::string straceProgram = "strace";
  int rounds = 1000;
  int warmup = 50;
  bool verbose = false;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  const std::map<std::string, std::string*> paths = {
      {"--door", &options.door},           {"--script", &options.script},
      {"--examples", &options.examples},   {"--sh", &options.shell},
      {"--true", &options.trueProgram},    {"--time", &options.timeProgram},
      {"--strace", &options.straceProgram}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool valued = i + 1 < argc;
    if (arg == "--verbose") {
      options.verbose = true;
    } else if (valued && paths.count(arg) != 0) {
      *paths.at(arg) = argv[++i];
    } else if (valued && (arg == "--rounds" || arg == "--warmup")) {
      (arg == "--rounds" ? options.rounds : options.warmup) = std::atoi(argv[++i]);
    } else {
      options.rounds = 0;  // shows the usage
    }
  }
  if (options.rounds < 10 || options.warmup < 0) {
    std::fprintf(stderr,
                 "usage: door_bench [--door PATH] [--script PATH] [--examples DIR] [--rounds N]\n"
                 "                  [--warmup N] [--sh PATH] [--true PATH] [--time PATH]\n"
                 "                  [--strace PATH] [--verbose]\n");
    std::exit(2);
  }
  return options;
}

// Finds a program on PATH, as the harness starts only a path.
std::string onPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  std::istringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string candidate; std::getline(dirs, candidate, ':');) {
    candidate.append("/").append(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  die(program + " not found on PATH");
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(std::lround(q * static_cast<double>(values.size() - 1)))];
}

// The mean of the middle two, the middle one when there is one.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
}

struct Kind {
  Kind(std::string kindName, std::vector<std::string> kindArgv)
      : name(std::move(kindName)), argv(std::move(kindArgv)) {}

  std::string name;
  std::vector<std::string> argv;
  std::string expectedLine;
  std::string expectedConsole;
  std::vector<double> seconds;
  std::vector<double> faults;
};

struct Bench {
  Options options;
  fs::path folder;
  harness::PseudoTerminal line;
  harness::PseudoTerminal console;
  int consoleSlave = -1;  // the programs' standard output
  harness::Fd null = harness::openNull();
  std::vector<std::string> environment;

  // Runs `argv` (the kind's own, or it behind a measuring program) with the
  // bytes checked against the kind's; `learn` takes them as the kind's,
  // after a pause for the terminals to deliver everything.
  harness::Ending checkedRun(Kind& kind, const std::vector<std::string>& argv, bool learn,
                             double* seconds = nullptr) const {
    harness::Launch launch;
    launch.program = argv[0];
    launch.arguments.assign(argv.begin() + 1, argv.end());
    launch.environment = environment;
    launch.input = null.get();
    launch.output = consoleSlave;
    launch.errors = null.get();
    const auto started = SteadyClock::now();
    harness::Ending ending;
    try {
      ending = harness::Child(launch).wait();
    } catch (const std::system_error& failure) {
      die(failure.what());
    }
    if (seconds != nullptr) {
      *seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
    }
    // The terminals pass on what a program wrote after it has ended; the
    // pause gives them the time to deliver all of a run that is not known yet.
    if (learn) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::chrono::milliseconds timeout(learn ? 0 : 2000);
    const std::string lineBytes = arrived(line, kind.expectedLine.size(), timeout);
    const std::string consoleBytes = arrived(console, kind.expectedConsole.size(), timeout);
    if (learn) {
      kind.expectedLine = lineBytes;
      kind.expectedConsole = consoleBytes;
    }
    if (ending.status() != 0) {
      const fs::path log = folder / "VOSKELT.ERR";
      die(kind.name + ": exit status " + std::to_string(ending.status()) + " from " + argv[0] +
          (fs::exists(log) ? "; VOSKELT.ERR: " + readWholeFile(log) : std::string{}));
    }
    if (lineBytes != kind.expectedLine || consoleBytes != kind.expectedConsole) {
      die(kind.name + ": a run sent other bytes than the first one\n  line:    \"" +
          harness::escapeBytes(lineBytes) + "\"\n  wanted:  \"" +
          harness::escapeBytes(kind.expectedLine) + "\"\n  console: \"" +
          harness::escapeBytes(consoleBytes) + "\"\n  wanted:  \"" +
          harness::escapeBytes(kind.expectedConsole) + "\"");
    }
    return ending;
  }

  // A kind's run behind a measuring program that writes its report to
  // `report` in the host folder; gives the report.
  std::string measuredRun(Kind& kind, std::vector<std::string> argv,
                          const std::string& report) const {
    argv.insert(argv.end(), kind.argv.begin(), kind.argv.end());
    checkedRun(kind, argv, false);
    return readWholeFile(folder / report);
  }
};

// The number that group 1 of `pattern` finds in a measuring program's report.
long reported(const std::string& report, const char* pattern) {
  std::smatch match;
  if (!std::regex_search(report, match, std::regex(pattern, std::regex::multiline))) {
    die(std::string("no ") + pattern + " in the report:\n" + report);
  }
  return std::stol(match[1]);
}
// Peak memory in the output of time -v, and the calls of the "total" row of
// strace -c: "100.00 0.000123 1 96 5 total" (percent, seconds, usecs/call,
// calls, [errors,] total).
constexpr const char* kPeakMemory = R"(Maximum resident set size \(kbytes\): (\d+))";
constexpr const char* kTotalCalls = R"(^\s*\S+\s+\S+\s+\S+\s+(\d+)\s+(\d+\s+)?total$)";

// strace -f -y rows, "PID name(args) = result": each call's name and row.
using Trace = std::vector<std::pair<std::string, std::string>>;
Trace parseTrace(const std::string& trace) {
  static const std::regex kCall(R"(^[0-9]*\s*(\w+)\()");
  Trace calls;
  std::istringstream rows(trace);
  std::smatch match;
  for (std::string row; std::getline(rows, row);) {
    if (std::regex_search(row, match, kCall)) calls.emplace_back(match[1], row);
  }
  return calls;
}

// Whether the program asks for a dynamic loader (a PT_INTERP header).
bool isDynamic(const std::string& path) {
  const std::string image = readWholeFile(path);
  Elf64_Ehdr header{};
  if (image.size() < sizeof header) return false;
  std::memcpy(&header, image.data(), sizeof header);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr entry{};
    const std::size_t at = header.e_phoff + i * header.e_phentsize;
    if (at + sizeof entry > image.size()) break;
    std::memcpy(&entry, image.data() + at, sizeof entry);
    if (entry.p_type == PT_INTERP) return true;
  }
  return false;
}

std::string fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

enum KindIndex : std::size_t { kTrue, kShellRemote, kDoorRemote, kShellLocal, kDoorLocal };

// Learns each kind's bytes from one run, and holds the script to the door's.
void learnBytes(Bench& bench, std::vector<Kind>& kinds) {
  for (Kind& kind : kinds) bench.checkedRun(kind, kind.argv, true);
  if (bench.options.verbose) {
    for (const Kind& kind : kinds) {
      std::printf("%-13s line    \"%s\"\n%-13s console \"%s\"\n", kind.name.c_str(),
                  harness::escapeBytes(kind.expectedLine).c_str(), "",
                  harness::escapeBytes(kind.expectedConsole).c_str());
    }
  }
  for (const auto& [shell, door] :
       {std::pair{kShellRemote, kDoorRemote}, {kShellLocal, kDoorLocal}}) {
    for (const auto& [where, bytes] :
         {std::pair{"line", &Kind::expectedLine}, {"console", &Kind::expectedConsole}}) {
      const std::string& ours = kinds[door].*bytes;
      const std::string& theirs = kinds[shell].*bytes;
      if (ours == theirs) continue;
      const std::size_t at =
          std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end()).first -
          ours.begin();
      die(std::string("the script's ") + where + " bytes are not the door's, from byte " +
          std::to_string(at) + ": door \"" + harness::escapeBytes(ours.substr(at)) +
          "\" vs script \"" + harness::escapeBytes(theirs.substr(at)) + "\"");
    }
  }
  if (kinds[kDoorRemote].expectedLine.empty()) die("the remote run sent nothing to the line");
  if (!kinds[kDoorLocal].expectedLine.empty()) die("the local run sent bytes to the line");
}

// Interleaved rounds: each kind once per round, in a shuffled order; gives
// the seconds they took.
double runRounds(Bench& bench, std::vector<Kind>& kinds) {
  std::mt19937 shuffler(20240601);
  std::vector<std::size_t> order(kinds.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto started = SteadyClock::now();
  for (int round = -bench.options.warmup; round < bench.options.rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffler);
    for (const std::size_t index : order) {
      Kind& kind = kinds[index];
      double seconds = 0;
      const harness::Ending ending = bench.checkedRun(kind, kind.argv, false, &seconds);
      if (round < 0) continue;
      kind.seconds.push_back(seconds);
      kind.faults.push_back(static_cast<double>(ending.minorFaults));
    }
  }
  return std::chrono::duration<double>(SteadyClock::now() - started).count();
}

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  Options& options = bench.options;
  options = parseOptions(argc, argv);
  std::error_code missing;
  for (std::string* path : {&options.door, &options.script, &options.examples}) {
    *path = fs::canonical(*path, missing).string();
    if (missing) die("no " + *path + ": " + missing.message());
  }
  options.timeProgram = onPath(options.timeProgram);
  options.straceProgram = onPath(options.straceProgram);

  bench.folder = makeHostFolder(options.examples);
  if (::chdir(bench.folder.c_str()) != 0) die("chdir " + bench.folder.string());
  // The door leaves the line raw; starting it raw gives every kind of run
  // the same line.
  bench.line.holdSlave(harness::PseudoTerminal::SlaveMode::Raw);
  bench.consoleSlave = bench.console.holdSlave(harness::PseudoTerminal::SlaveMode::AsMade);
  // Every program sees the same environment: the line on COM1, nothing real
  // on COM2, colours on the console.
  const std::string& linePath = bench.line.slavePath();
  bench.environment = harness::programEnvironment({"NO_COLOR"}, 1, linePath);

  std::vector<Kind> kinds = {
      {"true", {options.trueProgram}},
      {"shell remote", {options.shell, options.script, "remote", linePath}},
      {"door remote", {options.door, "DOOR.CFG/CHESS"}},
      {"shell local", {options.shell, options.script, "local"}},
      {"door local", {options.door, "LOCAL.CFG/CHESS"}},
  };
  learnBytes(bench, kinds);
  const double elapsed = runRounds(bench, kinds);

  std::array<long, kDoorLocal + 1> peakKiB{};
  for (std::size_t k = kTrue; k <= kDoorLocal; ++k) {
    peakKiB[k] = reported(
        bench.measuredRun(kinds[k], {options.timeProgram, "-v", "-o", "time.txt"}, "time.txt"),
        kPeakMemory);
  }
  std::array<long, kDoorLocal + 1> calls{};
  for (const std::size_t k : {kDoorRemote, kDoorLocal, kTrue}) {
    calls[k] =
        reported(bench.measuredRun(kinds[k], {options.straceProgram, "-c", "-f", "-o", "count.txt"},
                                   "count.txt"),
                 kTotalCalls);
  }
  std::array<Trace, kDoorLocal + 1> traces{};
  for (const std::size_t k : {kDoorRemote, kDoorLocal}) {
    traces[k] = parseTrace(bench.measuredRun(
        kinds[k],
        {options.straceProgram, "-f", "-y", "-e", "trace=all", "-s", "64", "-o", "trace.txt"},
        "trace.txt"));
  }

  std::map<std::string, int> lineCalls;
  int lineCallCount = 0;
  int lineWrites = 0;
  int sleeps = 0;
  for (const auto& [name, row] : traces[kDoorRemote]) {
    if (name.find("sleep") != std::string::npos) ++sleeps;
    if (row.find("<" + linePath + ">") == std::string::npos &&
        row.find("\"" + linePath + "\"") == std::string::npos) {
      continue;
    }
    ++lineCalls[name];
    ++lineCallCount;
    if (name == "write" || name == "writev" || name == "pwrite64") ++lineWrites;
  }
  constexpr int kGreetingSends = 10;

  std::array<char, 4096> shellTarget{};
  const ssize_t shellLink =
      ::readlink(options.shell.c_str(), shellTarget.data(), shellTarget.size() - 1);
  std::printf(
      "voskelt bench: %d rounds of %zu runs each, order shuffled per round, after %d "
      "warm-up rounds (%.1f s)\n",
      options.rounds, kinds.size(), options.warmup, elapsed);
  std::printf(
      "  door %s (%s)\n  shell %s%s%s, script %s\n  host files: copies of examples/, in %s\n",
      options.door.c_str(), isDynamic(options.door) ? "dynamically linked" : "statically linked",
      options.shell.c_str(), shellLink > 0 ? " -> " : "", shellLink > 0 ? shellTarget.data() : "",
      options.script.c_str(), bench.folder.c_str());
  std::printf("  line %s, console %s (both pseudo-terminals, read after every run)\n",
              linePath.c_str(), bench.console.slavePath().c_str());
  std::printf("  wall time per run, microseconds (machine-dependent, for reference):\n");
  for (std::size_t k = kTrue; k <= kDoorLocal; ++k) {
    const Kind& kind = kinds[k];
    std::printf(
        "    %-13s median %7.1f   p10 %7.1f   p90 %7.1f   page faults %3.0f   peak memory "
        "%ld KiB\n",
        kind.name.c_str(), median(kind.seconds) * 1e6, quantile(kind.seconds, 0.1) * 1e6,
        quantile(kind.seconds, 0.9) * 1e6, median(kind.faults), peakKiB[k]);
  }
  std::printf("  system calls (strace -c -f): door remote %ld, door local %ld, true %ld\n",
              calls[kDoorRemote], calls[kDoorLocal], calls[kTrue]);
  std::string lineDetail;
  for (const auto& [name, count] : lineCalls) {
    lineDetail += (lineDetail.empty() ? "" : ", ") + name + " " + std::to_string(count);
  }
  std::printf("  system calls on the line, remote run: %d (%s)\n\n", lineCallCount,
              lineDetail.c_str());

  bool allMet = true;
  const auto figure = [&allMet](const std::string& label, const std::string& value,
                                const std::string& target, bool ok) {
    const bool informational = target == "(none)";
    std::printf("%-36s %-12s target %-14s %s\n", label.c_str(), value.c_str(), target.c_str(),
                informational ? "-"
                : ok          ? "ok"
                              : "MISSED");
    allMet = allMet && ok;
  };
  const auto ratio = [&](std::string label, KindIndex a, KindIndex b, double limit, bool strict) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < kinds[a].seconds.size(); ++i) {
      ratios.push_back(kinds[a].seconds[i] / kinds[b].seconds[i]);
    }
    const double value = median(ratios);
    label.resize(std::max<std::size_t>(label.size(), 21), ' ');
    figure(label + "median ratio", fixed(value, 2), (strict ? "< " : "<= ") + fixed(limit, 2),
           strict ? value < limit : value <= limit);
  };
  ratio("remote run / true", kDoorRemote, kTrue, 1.00, false);
  ratio("local run / true", kDoorLocal, kTrue, 0.90, false);
  ratio("remote run / shell", kDoorRemote, kShellRemote, 1.00, true);
  ratio("local run / shell", kDoorLocal, kShellLocal, 1.00, true);
  constexpr long kMemoryLimitKiB = 2048;
  for (const auto& [label, k] : {std::pair{"remote run   peak resident memory", kDoorRemote},
                                 {"local run    peak resident memory", kDoorLocal}}) {
    figure(label, std::to_string(peakKiB[k]) + " KiB", "<= 2048 KiB",
           peakKiB[k] <= kMemoryLimitKiB);
  }
  figure("remote run   system calls", std::to_string(calls[kDoorRemote]), "(none)", true);
  figure("remote run   system calls on line", std::to_string(lineCallCount), "(none)", true);
  figure("remote run   writes to the line", std::to_string(lineWrites),
         "== " + std::to_string(kGreetingSends) + " sends", lineWrites == kGreetingSends);
  // Reads of each host file, in the run that reads it.
  for (const auto& [file, k] : {std::pair{"DOOR.CFG", kDoorRemote},
                                {"PCBOARD.SYS", kDoorRemote},
                                {"PCBOARD.DAT", kDoorRemote},
                                {"LOCAL.CFG", kDoorLocal},
                                {"LOCAL.SYS", kDoorLocal}}) {
    const std::string tag = "<" + (bench.folder / file).string() + ">";
    const auto reads = std::count_if(traces[k].begin(), traces[k].end(), [&tag](const auto& call) {
      return (call.first == "read" || call.first == "pread64" || call.first == "readv") &&
             call.second.find(tag) != std::string::npos;
    });
    figure(std::string("reads of ") + file, std::to_string(reads), "1..2",
           reads >= 1 && reads <= 2);
  }
  figure("remote run   sleeps", std::to_string(sleeps), "== 0", sleeps == 0);

  removeHostFolder();
  std::printf("%s\n", allMet ? "all targets met" : "a target was missed");
  return allMet ? 0 : 1;
}
