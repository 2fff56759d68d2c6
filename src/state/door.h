#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_search.h"
#include "platform/platform.h"
#include "state/color_slot.h"
#include "state/door_state.h"

namespace voskelt {

// Exit statuses handed back to the host.
namespace exit_status {
inline constexpr int kNormal = 0;
inline constexpr int kErrorLogged = 1;
inline constexpr int kPortRefused = 2;
inline constexpr int kCarrierLost = 3;
}  // namespace exit_status

// Whether the command the host named after the door follows a run that
// ended with `status`: not for a caller who has gone. A failed greeting is
// the door's trouble, not the caller's, who chose the door.
inline bool commandFollows(int status) { return status != exit_status::kCarrierLost; }

// What comes after the run: the host takes the call back, or the command
// the host named after "--" takes the process over, on the caller's line.
enum class AfterRun { Host, Command };

// What voskelt --check keeps of a run for its report.
struct RunCheck {
  std::optional<CommandSearch> command;
  // The sysop's lines of the run, told in the report instead.
  std::vector<std::string> sysopLines;
  std::optional<CallerFileLayout> layout;
  // The caller's line as it was while open.
  std::string callerLine;
  bool reportShown = false;
};

// One run of the door: start-up, set-up, greeting, exit sequence. The
// routines work on the one state record and take no arguments.
class Door {
 public:
  explicit Door(const Platform& platform);

  // Plays the whole run for the given command text and returns the exit
  // status; every road ends in the exit sequence.
  int run(std::string_view commandText, AfterRun after = AfterRun::Host);
  // The same for a door started as "voskelt --drop-file PATH DOOR-NAME":
  // no door configuration, the caller's line handed over by the host.
  int runWithDropFile(std::string_view path, std::string_view doorName,
                      AfterRun after = AfterRun::Host);
  // The sysop's line for the command after the door, which could not be
  // started once the run had ended.
  void reportCommandNotStarted(std::string_view command, std::string_view reason);
  // Makes the next run a check of itself (voskelt --check): every step up
  // to the greeting as in a run, then a report in the greeting's place (or,
  // for a run that ends before it, where its notices would show); nothing
  // for the sysop's lines or the error log. `command` is the search for
  // the command after "--", if there is one; the run returns the status
  // that the check gives (check_report.cpp).
  void checkOnly(std::optional<CommandSearch> command);

  [[nodiscard]] const DoorState& state() const { return state_; }

 private:
  friend class DoorProbe;  // tests drive single routines

  // Start-up and greeting.
  void startUp(std::string_view commandText);
  void startUpWithDropFile(std::string_view path, std::string_view doorName);
  [[nodiscard]] int exitStatus() const;
  // The exit status once the run has ended; a check shows its report first
  // where the run ended before it.
  [[nodiscard]] int endOfRun();
  void greetOrReport();
  void splitCommandLine();
  void commandTextPass();
  void sendGreeting();
  // voskelt --check (check_report.cpp): the report in the greeting's
  // place, or on the console for a run that ended before it.
  void writeReport();
  void showReportOnConsole();
  [[nodiscard]] std::vector<std::string> reportLines();
  void addCallerFileLines(std::vector<std::string>& lines);
  [[nodiscard]] std::string callerLineText() const;
  [[nodiscard]] int checkStatus() const;

  // Set-up.
  void prepareRun();
  void readDoorConfig();
  void readCallerRecord();
  void takeStandardOutputLine();
  void findDropFile();
  void takeHandedLine();
  void normalizePortName();
  void checkPortSetting();
  void checkHostConfig();
  void chooseLineRate();
  void openCallerLine();

  // Output.
  void buildPalette();
  void selectColor(ColorSlot slot);
  void sendLine();
  void sendInline();
  void showNotice();

  // Failure and exit.
  int carrierLost();
  void checkCarrier();
  // The exit sequence, then the end of the run (unwinding to `run`).
  [[noreturn]] void shutDown();
  // The steps of the exit sequence; the greeting's last step runs them and
  // returns (see RunEnded).
  void runExitSequence();
  // Gives the caller's terminal its own colours back for the command after
  // the door.
  void endLineColors();
  void appendErrorLog();
  // The error log's line for the pending error, without its line end.
  [[nodiscard]] std::string errorLogLine();
  static constexpr const char* kErrorLogName = "VOSKELT.ERR";
  // What the sysop's diagnostic line says of a failure: the file or device,
  // what the step was doing with it, and why it failed.
  struct Diagnosis {
    std::string subject;
    std::string doing;
    std::string reason;
  };
  [[nodiscard]] static Diagnosis fileFailure(const std::string& path, std::string doing,
                                             const FileSystem& files);
  [[nodiscard]] static Diagnosis readFailure(const std::string& path, std::string doing,
                                             const TextFile& file);
  [[nodiscard]] Diagnosis lineFailure(std::string doing) const;
  // A caller file that is not `layout` ("a drop file"), and what each
  // layout it could be must be; its lines counted where it was read whole.
  [[nodiscard]] Diagnosis notALayout(std::string_view bytes, bool readWhole,
                                     const std::string& layout, std::string shapes) const;
  // The sysop's line, for `diagnosis` and the failure's number and label.
  void reportToSysop(const Diagnosis& diagnosis, ErrorNumber number, LineLabel label);

  // Hands a failure of the running step to the trap; returns only when the
  // trap lets the run go on at the failed step.
  void raise(ErrorNumber number, Diagnosis diagnosis);
  // Raises a failure that no trap decision lets the step survive.
  [[noreturn]] void fail(ErrorNumber number, Diagnosis diagnosis);
  void handleError();
  // Failed writes of the send routines that the trap lets pass.
  static constexpr int kPassedWriteFailures = 9;
  // One line for the failed writes that the trap let pass, if there were any.
  void reportPassedWrites();

  // Unwinds a run that ended early (a failure, a refused port, a lost
  // carrier) to `run`. A run that reaches the end of its greeting returns
  // instead: a first throw costs a static program more than the rest of
  // its run.
  struct RunEnded {};

  // Runs a called routine under its own label and gives the caller's back.
  class LabelScope {
   public:
    LabelScope(DoorState& state, LineLabel label) : state_(state), saved_(state.currentLabel) {
      state_.currentLabel = label;
    }
    LabelScope(const LabelScope&) = delete;
    LabelScope& operator=(const LabelScope&) = delete;
    ~LabelScope() { state_.currentLabel = saved_; }

   private:
    DoorState& state_;
    LineLabel saved_;
  };

  // How the run is ending: the road that `run` turns into the exit status,
  // and the exit steps done, so that entering the sequence again (a failure
  // inside it) finishes the steps left instead of repeating them. Not
  // DoorState fields, which are what the run's steps share: only the trap,
  // the exit sequence and `run` read these.
  struct Outcome {
    bool trapReporting = false;  // the trap is showing its notices
    bool portRefused = false;
    bool carrierFoundLost = false;
    bool errorLogged = false;
    bool lineColorsEnded = false;
    bool channelClosed = false;
    bool dtrRaised = false;
    bool carrierChecked = false;
    bool passedWritesReported = false;
  };

  Platform platform_;
  AfterRun after_ = AfterRun::Host;
  DoorState state_;
  Outcome outcome_;
  std::optional<RunCheck> check_;
  // The failure being handled, and the last failed write let pass.
  Diagnosis diagnosis_;
  Diagnosis passedWrite_;
  LineLabel passedWriteLabel_ = 0;
};

}  // namespace voskelt
