/*
 * Builds the text of two kinds of drop file from a sparse map of numbered lines, starting from
 * defaults that a test's callback changes on a fresh object.
 */
#include "support/drop_files.h"

namespace voskelt::test {

namespace {

std::string textOf(const std::map<int, std::string>& lines, int lineCount,
                   const std::string& lineEnd) {
  std::string text;
  for (int number = 1; number <= lineCount; ++number) {
    const auto given = lines.find(number);
    text += given != lines.end() ? given->second : "line " + std::to_string(number);
    text += lineEnd;
  }
  return text;
}

}  // namespace

std::string DoorSys::text() const { return textOf(lines, lineCount, lineEnd); }

std::string Door32Sys::text() const { return textOf(lines, lineCount, lineEnd); }

DoorSys doorSys(const std::function<void(DoorSys&)>& change) {
  DoorSys file;
  change(file);
  return file;
}

Door32Sys door32Sys(const std::function<void(Door32Sys&)>& change) {
  Door32Sys file;
  change(file);
  return file;
}

}  // namespace voskelt::test
