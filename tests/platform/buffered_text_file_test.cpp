/*
 * Reads short texts item by item and line by line and compares each result, errors included, with
 * a table. ChunkedText serves a text from simulated files a fixed number of bytes per read, and
 * each table row runs at three such sizes, so a result that depended on where a refill falls would
 * show. A separate test holds the length limit from both sides.
 */
#include "platform/buffered_text_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/simulated_platform.h"

namespace voskelt {
namespace {

// A text handed out a few bytes per read, so that line ends and items fall
// across the reader's refills.
struct ChunkedText {
  ChunkedText(const std::string& text, std::size_t chunk) {
    files.write("TEXT", text).readChunk = chunk;
    // Not an ASSERT: a fatal assertion returns from its function and cannot be used in a
    // constructor.
    EXPECT_EQ(files.openText("TEXT", file), error::kNone);
  }
  // Declared before the reader, so that it is destroyed after it.
  sim::SimulatedFiles files;
  std::unique_ptr<TextFile> file;
};

enum class Read { Item, Line };

struct ReadCase {
  const char* name;
  std::string text;
  std::vector<Read> reads;
  std::vector<std::string> expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class TextFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextFileReadTest, ReadsItemsAndLines) {
  const ReadCase& c = GetParam();
  // At 2 bytes per read, LfAndCrLineEnds arrives as a LF, b CR, c CR, LF d: the CR and LF of one
  // line end come in different reads and still have to count as one. 4096 gives each text of the
  // table whole.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
    ChunkedText text(c.text, chunk);
    TextFile& file = *text.file;
    std::vector<std::string> got;
    for (const Read read : c.reads) {
      std::string value;
      const ErrorNumber result = read == Read::Item ? file.readItem(value) : file.readLine(value);
      // An error becomes text in the same list, so a row can say which read is the first to fail;
      // the value is ignored then.
      got.push_back(result == error::kNone ? value : "<error " + std::to_string(result) + ">");
    }
    EXPECT_EQ(got, c.expected) << "chunk " << chunk;
  }
}

using R = Read;
// A comma between quotes belongs to the item, and what stands between the closing quote and the
// next comma is dropped. An item takes its comma with it, so in ItemThenRestOfLineAsALine the line
// read starts at "rest" and keeps the later comma.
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
  ChunkedText lines(longText + "\r\n", 4096);
  EXPECT_EQ(lines.file->readLine(value), error::kLineTooLong);
  ChunkedText items(longText, 4096);
  EXPECT_EQ(items.file->readItem(value), error::kLineTooLong);
  // Blanks before an item count too: they cannot make a read endless.
  ChunkedText blanks(std::string(BufferedTextFile::kMaxTextLength + 1, ' ') + "x", 4096);
  EXPECT_EQ(blanks.file->readItem(value), error::kLineTooLong);

  // Exactly the limit passes, so the line end does not count towards it; 7 bytes per read spreads
  // the line over many refills.
  const std::string longest(BufferedTextFile::kMaxTextLength, 'y');
  ChunkedText fits(longest + "\n", 7);
  ASSERT_EQ(fits.file->readLine(value), error::kNone);
  EXPECT_EQ(value, longest);
}

}  // namespace
}  // namespace voskelt
