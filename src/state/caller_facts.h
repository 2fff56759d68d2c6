#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voskelt {

// How the host started the door: with its door configuration, or with its
// drop file, handing the caller's line over.
enum class StartForm { DoorConfiguration, DropFile };

// The caller files the door reads, each a row of the table of readers
// (src/setup/caller_file.cpp).
enum class CallerFileLayout {
  Door32Sys,
  DoorSys,
  DorinfoDef,
  ChainTxt,
  CallinfoBbs,
  SfdoorsDat,
  TribbsSys,
  DoorfileSr,
  XtrnDat,
  JumperDat,
  CurruserBbs,
  UtidoorTxt,
  ExitinfoBbs,
  NewerPcboard,
  Pcboard1988
};

// The rate of a caller file that gives none.
inline constexpr std::string_view kDefaultRate = "38400";

// What the steps after reading know of the caller, whichever file told it.
struct CallerFacts {
  bool localDisplay = false;  // the caller's output is echoed on the console
  bool ansiGraphics = false;
  std::string firstName;
  bool localLogin = false;
  // The rate as the file gives it; the rate rules settle it.
  std::string connectRate;
  // The 1988 host's rules: its PCBOARD.DAT and its /DTE switch.
  bool hostRules = false;
  // Under /DTE the line opens at the host's opening rate.
  bool hostRateUnderDte = false;
  // The descriptor a DOOR32.SYS names as the caller's socket.
  std::optional<int> socketHandle;
};

}  // namespace voskelt
