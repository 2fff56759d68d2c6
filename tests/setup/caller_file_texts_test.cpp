// The texts a sysop and a maintainer read name every layout of the table of
// readers where they list the drop files: a row added to the table and left
// out of a text fails here.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "setup/caller_file.h"
#include "support/host_drop_files.h"
#include "support/source_texts.h"

namespace voskelt::test {
namespace {

enum class Rows { All, Text, NameTellsLayout };

struct Passage {
  const char* file;
  const char* begin;  // the passage runs from here
  const char* end;    // to the first of this after it
  Rows rows;          // the rows it must name
  // By their files' names in examples/: "DORINFO1.DEF".
  bool exampleNames = false;
};

void PrintTo(const Passage& p, std::ostream* os) { *os << p.file << " from \"" << p.begin << "\""; }

class CallerFileTextTest : public ::testing::TestWithParam<Passage> {};

TEST_P(CallerFileTextTest, NamesEveryRowItLists) {
  const Passage& p = GetParam();
  const std::string path = p.file;
  const std::string text = path.rfind("man/", 0) == 0 ? manualText(path) : sourceFile(path);
  ASSERT_FALSE(text.empty()) << path;
  const std::size_t begin = text.find(p.begin);
  ASSERT_NE(begin, std::string::npos) << "no \"" << p.begin << "\" in " << path;
  const std::size_t end =
      *p.end == '\0' ? text.size() : text.find(p.end, begin + std::string_view(p.begin).size());
  ASSERT_NE(end, std::string::npos) << "no \"" << p.end << "\" after it";
  const std::string passage = text.substr(begin, end - begin);
  for (const CallerFileReader& row : callerFileReaders()) {
    if (p.rows == Rows::Text && !row.text) continue;
    if (p.rows == Rows::NameTellsLayout && !row.nameTellsLayout) continue;
    const std::string name = p.exampleNames ? nodeOneName(row.name) : std::string(row.name);
    EXPECT_NE(passage.find(name), std::string::npos) << name << " in: " << passage;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CallerFileTextTest,
    ::testing::Values(
        // README.md: the door configuration's item 2, the drop files' form,
        // its PATH, the names and contents that tell a layout, the table of
        // what each reads.
        Passage{"README.md", "| 2 | path of the host's caller record file", "\n", Rows::All},
        Passage{"README.md", "Most of today's hosts write", "on the door's command line",
                Rows::All},
        Passage{"README.md", "- `PATH` is the drop file", "\n- `DOOR-NAME`", Rows::All},
        Passage{"README.md", "A file named as the hosts name", "Its content must fit",
                Rows::NameTellsLayout},
        Passage{"README.md", "is told by its content, in this order", "(read as in", Rows::Text},
        // Its two tables of what each text layout reads.
        Passage{"README.md", "| | `DOOR.SYS`", "`EXITINFO.BBS` is a binary record", Rows::Text},
        // The manual pages, as they read.
        Passage{"man/voskelt.1.in", "PCBOARD.SYS The caller record", "a local login.", Rows::All},
        Passage{"man/voskelt.1.in", "Most of today's hosts write", "on the door's command line",
                Rows::Text},
        Passage{"man/voskelt.1.in", "The path is a", "or a directory holding one", Rows::All},
        Passage{"man/voskelt.1.in", "A file named DORINFO", "is of the layout its name says",
                Rows::NameTellsLayout},
        Passage{"man/voskelt.1.in", "is told by its content, in this order", "anything else a",
                Rows::Text},
        Passage{"man/voskelt.1.in", "From a DOOR.SYS the door reads", "Lines may end in",
                Rows::Text},
        Passage{"man/voskelt-caller.1.in", "file is a", "or a directory holding one", Rows::All},
        // voskelt-caller --help.
        Passage{"tools/voskelt_caller.cpp", "starts the door with its drop file", "--socket FILE",
                Rows::All},
        // The map: the table of readers and the house words.
        Passage{"ARCHITECTURE.md", "| row | reader | name |", "\n\n", Rows::All},
        Passage{"ARCHITECTURE.md", "- **drop file**", "\n- **", Rows::All},
        // The samples: each row's file in examples/, its row in their README,
        // its run there, in the package and in CI's runs of the package.
        Passage{"examples/README.md", "| file | what it is |", "\n\n", Rows::All, true},
        Passage{"examples/README.md", "--drop-file DOOR.SYS CHESS", "--drop-file . CHESS",
                Rows::Text, true},
        Passage{"packaging/package.cmake", "set(VOSKELT_SAMPLE_FILES", ")", Rows::All, true},
        Passage{".ci/run", "for drop_file in", "; do", Rows::Text, true},
        // The hosts' settings: the door types a host names each of these
        // files by.
        Passage{"docs/hosts.md", "# ", "", Rows::NameTellsLayout}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
      }
      return name + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace voskelt::test
