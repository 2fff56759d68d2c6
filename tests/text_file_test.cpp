/*
 * Tests how text files are read as comma-separated items and whole lines, then how first records,
 * failed opens and appends behave through the door fixture's file system. The reading tests run
 * BufferedTextFile over a string whose fill size the test picks, so the same text is parsed with
 * refills at different places. Errors are put into the list of values read, which lets one
 * comparison cover both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/buffered_text_file.h"
#include "support/door_fixture.h"

namespace voskelt::test {
namespace {

// Hands the text out a few bytes per fill, so line ends and items fall
// across buffer refills.
class StringTextFile : public BufferedTextFile {
 public:
  StringTextFile(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

 protected:
  ErrorNumber fill(char* buffer, std::size_t capacity, std::size_t& got) override {
    // Once the text is used up this gives 0 bytes with kNone, which is how the reader learns of
    // the end.
    got = std::min({capacity, chunk_, text_.size() - offset_});
    text_.copy(buffer, got, offset_);
    offset_ += got;
    return error::kNone;
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

enum class Read { Item, Line };

// The reads run in order on one file, and `expected` holds one entry for each, either the text or
// "<error N>".
struct ReadCase {
  const char* name;
  std::string text;
  std::vector<Read> reads;
  std::vector<std::string> expected;
};

// Found by googletest through the namespace; it makes a failing case print its name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TextFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextFileReadTest, ReadsItemsAndLines) {
  const ReadCase& c = GetParam();
  // Size 1 puts a refill between the two bytes of each CR LF pair, size 2 splits some pairs, and
  // 4096 hands out any of these texts at once. Each size needs a fresh file, as reading uses it
  // up.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
    StringTextFile file(c.text, chunk);
    std::vector<std::string> got;
    for (const Read read : c.reads) {
      std::string value;
      const ErrorNumber result = read == Read::Item ? file.readItem(value) : file.readLine(value);
      got.push_back(result == error::kNone ? value : "<error " + std::to_string(result) + ">");
    }
    EXPECT_EQ(got, c.expected) << "chunk " << chunk;
  }
}

using R = Read;
// An item read takes its comma with it, so after "first" the line read starts at "rest, of it".
// Text between a closing quote and the comma, such as " junk", is dropped. Bytes after \x1a are
// never read: the next read gives error 62. The literals are split after \x1a because a following
// b or c would count as another hex digit of the escape. The names at the end become test names,
// so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileReadTest,
    ::testing::Values(
        ReadCase{"ItemsOnThreeLines",
                 "COM1\r\nPCBOARD.SYS\r\nX\r\n",
                 {R::Item, R::Item, R::Item},
                 {"COM1", "PCBOARD.SYS", "X"}},
        ReadCase{"ItemsOnOneLine",
                 "COM1,PCBOARD.SYS,X\r\n",
                 {R::Item, R::Item, R::Item},
                 {"COM1", "PCBOARD.SYS", "X"}},
        ReadCase{"LfAndCrLineEnds",
                 "a\nb\rc\r\nd",
                 {R::Line, R::Line, R::Line, R::Line},
                 {"a", "b", "c", "d"}},
        ReadCase{"LeadingBlanksAndTabsSkippedTrailingKept",
                 " \t COM1  ,x",
                 {R::Item, R::Item},
                 {"COM1  ", "x"}},
        ReadCase{"QuotedItemHoldsCommas", "\"a,b\" junk,c\r\n", {R::Item, R::Item}, {"a,b", "c"}},
        ReadCase{"UnclosedQuoteEndsAtLineEnd", "\"a,b\r\nc", {R::Item, R::Item}, {"a,b", "c"}},
        ReadCase{"EmptyLineIsAnEmptyItem", "\r\nx\r\n", {R::Item, R::Item}, {"", "x"}},
        ReadCase{"ItemThenRestOfLineAsALine",
                 "first,rest, of it\r\nnext\r\n",
                 {R::Item, R::Line, R::Line},
                 {"first", "rest, of it", "next"}},
        ReadCase{"LastLineWithoutLineEnd",
                 "a\r\nb",
                 {R::Line, R::Line, R::Line},
                 {"a", "b", "<error 62>"}},
        ReadCase{"ReadPastEnd", "only\r\n", {R::Item, R::Item}, {"only", "<error 62>"}},
        ReadCase{"EmptyFile", "", {R::Line}, {"<error 62>"}},
        ReadCase{"CtrlZEndsTheFile",
                 "a\r\n\x1a"
                 "b\r\n",
                 {R::Line, R::Line},
                 {"a", "<error 62>"}},
        ReadCase{"CtrlZEndsALine",
                 "ab\x1a"
                 "cd",
                 {R::Line, R::Line},
                 {"ab", "<error 62>"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(TextFileLimitTest, OverLongLineOrItemFails) {
  const std::string longText(BufferedTextFile::kMaxTextLength + 1, 'x');
  std::string value;
  StringTextFile lines(longText + "\r\n", 4096);
  EXPECT_EQ(lines.readLine(value), error::kLineTooLong);
  StringTextFile items(longText, 4096);
  EXPECT_EQ(items.readItem(value), error::kLineTooLong);
  // Blanks before an item count too: they cannot make a read endless.
  StringTextFile blanks(std::string(BufferedTextFile::kMaxTextLength + 1, ' ') + "x", 4096);
  EXPECT_EQ(blanks.readItem(value), error::kLineTooLong);

  // Exactly kMaxTextLength characters still fit, as the line end is not counted. Fills of 7 bytes
  // make the line span many refills.
  const std::string longest(BufferedTextFile::kMaxTextLength, 'y');
  StringTextFile fits(longest + "\n", 7);
  ASSERT_EQ(fits.readLine(value), error::kNone);
  EXPECT_EQ(value, longest);
}

class LinuxFileSystemTest : public DoorTest {};

TEST_F(LinuxFileSystemTest, RecordReadsFirst128BytesAndPadsShortFilesWithBlanks) {
  std::string twoRecords(128, 'a');
  twoRecords += std::string(128, 'b');
  writeFile("TWO.SYS", twoRecords);
  Record record{};
  ASSERT_EQ(sim.files.readFirstRecord("TWO.SYS", record), error::kNone);
  EXPECT_EQ(std::string(record.data(), record.size()), std::string(128, 'a'));

  // The record still holds the 'a's of the first read, so a missing pad would show. "-1" and 126
  // blanks make up 128 bytes.
  writeFile("SHORT.SYS", "-1");
  ASSERT_EQ(sim.files.readFirstRecord("SHORT.SYS", record), error::kNone);
  EXPECT_EQ(std::string(record.data(), record.size()), "-1" + std::string(126, ' '));
}

TEST_F(LinuxFileSystemTest, OpenFailuresCarryTheirNumbers) {
  std::unique_ptr<TextFile> file;
  Record record{};
  EXPECT_EQ(sim.files.openText("MISSING.CFG", file), error::kFileNotFound);
  EXPECT_EQ(sim.files.openText("", file), error::kBadFileName);
  // The length 3 is given outright, since the string would otherwise stop at the zero byte and
  // become plain "A".
  EXPECT_EQ(sim.files.openText(std::string("A\0B", 3), file), error::kBadFileName);
  EXPECT_EQ(sim.files.readFirstRecord("", record), error::kBadFileName);
  EXPECT_EQ(sim.files.readFirstRecord("NO/SUCH.SYS", record), error::kFileNotFound);
  // None of the failed opens may leave a file behind in the pointer.
  EXPECT_EQ(file, nullptr);
}

// The second append must keep the first line. Each call passes its own line end.
TEST_F(LinuxFileSystemTest, AppendCreatesThenAddsAtTheEnd) {
  ASSERT_EQ(sim.files.appendLine("LOG", "one\r\n"), error::kNone);
  ASSERT_EQ(sim.files.appendLine("LOG", "two\r\n"), error::kNone);
  EXPECT_EQ(readFile("LOG"), "one\r\ntwo\r\n");
}

}  // namespace
}  // namespace voskelt::test
