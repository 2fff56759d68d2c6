// Each file of src/ includes only files at its floor or below, and the
// files of one floor include each other without a cycle: a header and its
// source are one unit, and a unit never reaches itself again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace voskelt::test {
namespace {

namespace fs = std::filesystem;

// The floors, from the bottom: the portable platform, its Linux services,
// the run's state, then the stages in the order a run meets them.
int floorOf(const std::string& unit) {
  const std::vector<std::string> floors = {"platform/linux/", "platform/", "state/",
                                           "setup/",          "output/",   "shutdown/"};
  const std::vector<int> heights = {1, 0, 2, 3, 4, 5};
  for (std::size_t i = 0; i < floors.size(); ++i) {
    if (unit.rfind(floors[i], 0) == 0) return heights[i];
  }
  return -1;
}

// Each unit of src/ ("setup/caller_file") and the units it includes.
std::map<std::string, std::set<std::string>> includesOfEachUnit() {
  const fs::path src = fs::path(VOSKELT_SOURCE_DIR) / "src";
  std::map<std::string, std::set<std::string>> units;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    fs::path relative = fs::relative(entry.path(), src);
    const std::string unit = relative.replace_extension().generic_string();
    std::set<std::string>& included = units[unit];
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const std::string directive = "#include \"";
      if (line.rfind(directive, 0) != 0) continue;
      fs::path header =
          line.substr(directive.size(), line.find('"', directive.size()) - directive.size());
      if (!fs::exists(src / header)) continue;  // a generated header
      const std::string other = header.replace_extension().generic_string();
      if (other != unit) included.insert(other);
    }
  }
  return units;
}

TEST(SourceLayout, NoFileIncludesAFileOfAHigherFloor) {
  for (const auto& [unit, included] : includesOfEachUnit()) {
    if (unit == "state/main") continue;  // the program, which builds the Linux services
    ASSERT_GE(floorOf(unit), 0) << unit;
    for (const std::string& other : included) {
      EXPECT_LE(floorOf(other), floorOf(unit)) << unit << " includes " << other;
    }
  }
}

TEST(SourceLayout, NoUnitReachesItselfThroughItsIncludes) {
  const std::map<std::string, std::set<std::string>> units = includesOfEachUnit();
  for (const auto& [start, direct] : units) {
    std::set<std::string> reached;
    std::vector<std::string> next(direct.begin(), direct.end());
    while (!next.empty()) {
      const std::string unit = next.back();
      next.pop_back();
      if (!reached.insert(unit).second) continue;
      const auto found = units.find(unit);
      if (found != units.end()) next.insert(next.end(), found->second.begin(), found->second.end());
    }
    EXPECT_EQ(reached.count(start), 0U) << start << " reaches itself";
  }
}

}  // namespace
}  // namespace voskelt::test
