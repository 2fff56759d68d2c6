#pragma once

#include <functional>
#include <map>
#include <string>

namespace voskelt::test {

// A password that no output of the door holds otherwise, in DOOR.SYS line 14.
inline constexpr const char* kDoorSysPassword = "Zq8#rT!mW2vK";

// A DOOR.SYS as the hosts write it: `lineCount` lines, each a line's own
// stand-in text ("line 7") unless `lines` gives it, ended by `lineEnd`.
// Lines 12-14, 32-34 and 50 hold private facts (the password in 14).
struct DoorSys {
  std::map<int, std::string> lines = {{1, "COM1:"},
                                      {2, "38400"},
                                      {6, "Y"},
                                      {10, "JOHN SMITH"},
                                      {12, "555-0101"},
                                      {13, "555-0102"},
                                      {14, kDoorSysPassword},
                                      {20, "GR"},
                                      {32, "01/02/1970"},
                                      {33, "/bbs/private/"},
                                      {34, "/bbs/private/"},
                                      {50, "a private note"}};
  int lineCount = 52;
  std::string lineEnd = "\r\n";

  [[nodiscard]] std::string text() const;
};

// A DOOR32.SYS, likewise: 11 lines.
struct Door32Sys {
  std::map<int, std::string> lines = {{1, "2"},  {2, "-1"},         {3, "38400"},  {4, "Host 1.0"},
                                      {5, "7"},  {6, "John Smith"}, {7, "jsmith"}, {8, "100"},
                                      {9, "60"}, {10, "1"},         {11, "1"}};
  int lineCount = 11;
  std::string lineEnd = "\r\n";

  [[nodiscard]] std::string text() const;
};

// The files above with `change` made to them.
DoorSys doorSys(const std::function<void(DoorSys&)>& change);
Door32Sys door32Sys(const std::function<void(Door32Sys&)>& change);

}  // namespace voskelt::test
