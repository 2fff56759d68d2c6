/*
 * Checks the Linux file service against real files: what it reads, lists and appends, and which
 * error number and reason it gives when the system refuses. The fixture makes a fresh temporary
 * directory for each test, turns short names into absolute paths inside it, and removes the tree
 * afterwards. Failures that can be arranged on disk go through a table whose rows prepare a target
 * and then run four operations on it. Refusals by permission need a user other than root, so those
 * checks run in a forked child when the suite is root. Errors that cannot be provoked are checked
 * by passing the errno straight to the mapping function.
 */
#include "platform/linux/files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace voskelt {
namespace {

namespace fs = std::filesystem;

// The Linux file service on real files, in a directory of the test's own
// named by absolute paths.
class LinuxFilesTest : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X's, so it needs a buffer it may change, and
    // the pattern holds the real directory name only after the call.
    std::string pattern = (fs::temp_directory_path() / "voskelt-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    // A test may leave a directory that nobody may write to.
    for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
      // Owner access is added to a directory before the iterator steps on and descends into it, so
      // a locked directory can be both walked and emptied. Links are passed over first: following
      // one could change a directory outside the tree, and asking what a link to itself leads to
      // would throw. The top directory is not among the entries, so a test must leave its owner
      // full access to it.
      if (!entry.is_symlink() && entry.is_directory()) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
      }
    }
    fs::remove_all(directory_);
  }

  // The name is joined on unchanged, including an embedded NUL or an excessive length, which the
  // failure cases depend on. An absolute name would replace the test's directory instead of being
  // placed under it.
  [[nodiscard]] std::string path(const std::string& name) const {
    return (directory_ / name).string();
  }
  // Truncates an existing file in place and does not replace it, so a handle opened earlier sees
  // the new bytes. The method must return void because a fatal assertion returns from it; the
  // calling test continues after such a failure.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << name;
  }
  // A missing file reads as an empty string, so this cannot show by itself that a file exists.
  [[nodiscard]] std::string contents(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The numbers that opening `target` for reading as text, reading its
  // first record, opening it as a binary file and appending to it give.
  std::array<ErrorNumber, 4> tryAll(const std::string& target) {
    // The append goes last because it is the one operation here that can create or change the
    // target; run earlier, it could alter what the reads find. Each reason is copied before the
    // next call on the same service can replace it.
    std::unique_ptr<TextFile> file;
    std::unique_ptr<BinaryFile> binary;
    std::string bytes;
    std::array<ErrorNumber, 4> results{};
    results[0] = files.openText(target, file);
    reasons[0] = files.failureReason();
    results[1] = files.readCallerFile(target, bytes);
    reasons[1] = files.failureReason();
    results[2] = files.openBinary(target, binary);
    reasons[2] = files.failureReason();
    results[3] = files.appendLine(target, "line\r\n");
    reasons[3] = files.failureReason();
    // A file object must be handed out exactly when the call reports success: a failure that
    // leaves one behind is as wrong as a success without one.
    EXPECT_EQ(file == nullptr, results[0] != error::kNone) << target;
    EXPECT_EQ(binary == nullptr, results[2] != error::kNone) << target;
    return results;
  }

  // Public, like the helpers above, because the functions in the failure table receive the fixture
  // from outside the class.
  LinuxFileSystem files;
  // The reasons that tryAll's four operations gave, for the sysop.
  std::array<std::string, 4> reasons;

 protected:
  fs::path directory_;
};

// A record, a newer host's longer one, a DOOR.SYS: the caller file comes
// as it is, its missing bytes missing, up to the limit.
TEST_F(LinuxFilesTest, CallerFileReadGivesItsBytesUpToTheLimit) {
  // The lengths include an empty file, pairs on either side of 128 and 148 bytes, the limit itself
  // and 700 bytes beyond it, where only the first kCallerFileLimit bytes may come back.
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{2}, std::size_t{128}, std::size_t{129}, std::size_t{148},
        std::size_t{149}, std::size_t{1500}, kCallerFileLimit, kCallerFileLimit + 700}) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    put("CALLER.SYS", bytes);
    // The string starts with text in it so that a read which adds to it, or leaves it alone for an
    // empty file, is noticed.
    std::string read = "left over";
    ASSERT_EQ(files.readCallerFile(path("CALLER.SYS"), read), error::kNone) << length;
    EXPECT_EQ(read, bytes.substr(0, kCallerFileLimit)) << length << " bytes";
  }
}

// A binary file: its size as opened, and the bytes at each offset asked
// for, in any order, fewer at its end and none past it.
TEST_F(LinuxFilesTest, BinaryFileGivesItsSizeAndTheBytesAtEachOffset) {
  std::string bytes;
  // Multiplying by 7 runs through all 256 byte values before repeating, so a read that starts a
  // few bytes off gives different bytes. NUL and values above 127 are among them.
  for (std::size_t i = 0; i < 2363; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  put("EXITINFO.BBS", bytes);
  std::unique_ptr<BinaryFile> file;
  ASSERT_EQ(files.openBinary(path("EXITINFO.BBS"), file), error::kNone);
  ASSERT_NE(file, nullptr);
  // The file grows by 11 bytes after it was opened, to 2374. The size must stay at the 2363 seen
  // on opening, while reads do reach the added bytes.
  put("EXITINFO.BBS", bytes + "grown since");
  EXPECT_EQ(file->size(), 2363U);

  struct Read {
    std::uint64_t offset;
    std::size_t length;
    std::size_t got;
  };
  // With 2374 bytes now in the file, 20 bytes asked for at 2360 give 14, and a read at 2374 gives
  // none. The last two offsets are far past the end, and the very last does not fit a signed
  // 64-bit file offset; both must still count as an ordinary read of nothing, not as an error.
  for (const Read& r : {Read{675, 1, 1}, Read{0, 2, 2}, Read{238, 39, 39}, Read{2360, 3, 3},
                        Read{0, 0, 0}, Read{2360, 20, 14}, Read{2374, 5, 0}, Read{9000, 1, 0},
                        Read{std::uint64_t{1} << 62U, 4, 0}, Read{~std::uint64_t{0}, 4, 0}}) {
    std::string place(r.length, '?');
    // Neither the 99 nor the question marks can pass for a result: the count must be written even
    // when it is 0, and the place beyond the bytes read must stay as it was.
    std::size_t got = 99;
    ASSERT_EQ(file->readAt(r.offset, place, got), error::kNone) << r.offset;
    EXPECT_EQ(got, r.got) << r.offset;
    const std::string all = bytes + "grown since";
    if (r.offset < all.size()) {
      EXPECT_EQ(place.substr(0, got), all.substr(static_cast<std::size_t>(r.offset), got))
          << r.offset;
    }
    EXPECT_EQ(place.substr(got), std::string(r.length - got, '?')) << r.offset;
  }
}

// Past 4 GiB, as a sparse file holds it.
TEST_F(LinuxFilesTest, BinaryFileOfMoreThan4GiBGivesItsSize) {
  put("HUGE.BBS", "x");
  std::error_code failed;
  // This is 8589934597 bytes. A size cut to 32 bits would come out as 5, so the odd 5 makes such a
  // loss easy to recognise. Extending the one-byte file leaves a hole, which takes next to no disk
  // space where sparse files are supported.
  constexpr std::uint64_t kSize = (std::uint64_t{1} << 33U) + 5;
  fs::resize_file(path("HUGE.BBS"), kSize, failed);
  if (failed) GTEST_SKIP() << "this file system cannot hold the file: " << failed.message();
  std::unique_ptr<BinaryFile> file;
  ASSERT_EQ(files.openBinary(path("HUGE.BBS"), file), error::kNone);
  EXPECT_EQ(file->size(), kSize);
  std::string place(8, '?');
  std::size_t got = 0;
  ASSERT_EQ(file->readAt(kSize - 3, place, got), error::kNone);
  EXPECT_EQ(got, 3U);
  // The hole reads as zero bytes. They are built by count because a literal would end at its first
  // NUL.
  EXPECT_EQ(place, std::string(3, '\0') + "?????");
}

// A node directory: its entries by name, with the time each was modified,
// "." and ".." left out; only plain files count as files.
TEST_F(LinuxFilesTest, DirectoryListsItsEntriesWithTheirModificationTimes) {
  fs::create_directory(path("node 1"));
  put("node 1/door32.sys", "2\r\n");
  put("node 1/DOOR.SYS", "COM1:\r\n");
  // A directory under a drop file's name must still be listed, but not as a plain file.
  fs::create_directory(path("node 1/PCBOARD.SYS"));
  const auto set = [this](const std::string& name, long secondsSinceEpoch) {
    // The first time is the last access and the second the modification. They differ by 500 ns, so
    // taking the wrong one, or dropping the fraction, fails the comparison below.
    const std::array<timespec, 2> times = {timespec{secondsSinceEpoch, 0},
                                           timespec{secondsSinceEpoch, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path(name).c_str(), times.data(), 0), 0) << name;
  };
  set("node 1/door32.sys", 1000);
  set("node 1/DOOR.SYS", 2000);

  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(files.readDirectory(path("node 1"), entries), error::kNone);
  EXPECT_EQ(entries.size(), 3U);
  std::map<std::string, DirectoryEntry> byName;
  for (const DirectoryEntry& entry : entries) byName[entry.name] = entry;
  // The counts are asserted first because indexing the map with a missing name would add an empty
  // entry and hide the real failure.
  ASSERT_EQ(byName.count("door32.sys"), 1U);
  ASSERT_EQ(byName.count("DOOR.SYS"), 1U);
  ASSERT_EQ(byName.count("PCBOARD.SYS"), 1U);
  EXPECT_EQ(byName["door32.sys"].modified,
            std::chrono::seconds(1000) + std::chrono::nanoseconds(500));
  EXPECT_EQ(byName["DOOR.SYS"].modified,
            std::chrono::seconds(2000) + std::chrono::nanoseconds(500));
  EXPECT_TRUE(byName["DOOR.SYS"].isPlainFile);
  EXPECT_FALSE(byName["PCBOARD.SYS"].isPlainFile);

  EXPECT_TRUE(files.isDirectory(path("node 1")));
  EXPECT_FALSE(files.isDirectory(path("node 1/DOOR.SYS")));
  EXPECT_FALSE(files.isDirectory(path("node 2")));
  EXPECT_FALSE(files.isDirectory(""));
  // A missing directory and a plain file in a directory's place give the same number.
  EXPECT_EQ(files.readDirectory(path("node 2"), entries), error::kFileNotFound);
  EXPECT_EQ(files.failureReason(), "No such file or directory");
  EXPECT_EQ(files.readDirectory(path("node 1/DOOR.SYS"), entries), error::kFileNotFound);
}

// Past 2262 a time no longer fits in nanoseconds: such a file is still the
// latest one, not a wrapped-round date before the others, whatever the
// fraction of its second (the range ends at .854775807 s into its last one).
TEST_F(LinuxFilesTest, FileStampedPastTheNanosecondRangeIsListedAsTheLatest) {
  constexpr long kYear2300 = 10413792000;
  constexpr long kYear2400 = 13569465600;
  // Signed 64-bit nanoseconds end at second 9223372036, so both stamps lie beyond them; multiplied
  // out and wrapped, either would land before 1970. The second stamp also has a fraction above
  // .854775807, which catches a limit applied to the seconds while the fraction is still added on
  // top.
  for (const timespec stamp : {timespec{kYear2400, 0}, timespec{kYear2300, 900'000'000}}) {
    SCOPED_TRACE(std::to_string(stamp.tv_sec) + " s and " + std::to_string(stamp.tv_nsec) + " ns");
    fs::remove_all(path("node 1"));
    fs::create_directory(path("node 1"));
    put("node 1/DOOR.SYS", "COM1:\r\n");
    put("node 1/DOOR32.SYS", "2\r\n");
    const std::array<timespec, 2> times = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("node 1/DOOR32.SYS").c_str(), times.data(), 0), 0);
    struct stat info {};
    ASSERT_EQ(::stat(path("node 1/DOOR32.SYS").c_str(), &info), 0);
    // Some file systems clamp or round such a date. The stamp is read back so that the test is
    // skipped there and does not blame the listing.
    if (info.st_mtim.tv_sec != stamp.tv_sec || info.st_mtim.tv_nsec != stamp.tv_nsec) {
      GTEST_SKIP() << "this file system cannot hold the date";
    }

    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(files.readDirectory(path("node 1"), entries), error::kNone);
    std::map<std::string, DirectoryEntry> byName;
    for (const DirectoryEntry& entry : entries) byName[entry.name] = entry;
    ASSERT_EQ(byName.count("DOOR32.SYS"), 1U);
    EXPECT_GT(byName["DOOR32.SYS"].modified, byName["DOOR.SYS"].modified);
  }
}

// Lines longer than one read of the reader's buffer, and the file's end.
TEST_F(LinuxFilesTest, TextFileIsReadToItsEndAcrossManyReads) {
  std::string text;
  // Each line has its own letter and takes 3002 bytes with its ending, 60040 in all, so a piece
  // lost or repeated where two reads meet shows up in the comparison.
  for (int line = 0; line < 20; ++line)
    text += std::string(3000, static_cast<char>('a' + line)) + "\r\n";
  put("BIG.DAT", text);
  std::unique_ptr<TextFile> file;
  ASSERT_EQ(files.openText(path("BIG.DAT"), file), error::kNone);
  std::string line;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(file->readLine(line), error::kNone) << "line " << i;
    EXPECT_EQ(line, std::string(3000, static_cast<char>('a' + i)));
  }
  // The line ending after the twentieth line does not start an empty twenty-first one: the next
  // read is already past the end.
  EXPECT_EQ(file->readLine(line), error::kReadPastEnd);
}

TEST_F(LinuxFilesTest, AppendCreatesThenAddsAtTheEnd) {
  ASSERT_EQ(files.appendLine(path("LOG"), "one\r\n"), error::kNone);
  ASSERT_EQ(files.appendLine(path("LOG"), "two\r\n"), error::kNone);
  EXPECT_EQ(contents("LOG"), "one\r\ntwo\r\n");
}

// The cut after an append cut short, on a file that another node may have
// appended to since: only the node's own bytes at the very end go.
TEST_F(LinuxFilesTest, TornAppendIsTakenBackOnlyWhileNothingFollowsIt) {
  const std::string before = "node 1\r\nnode 2\r\n";
  const std::string torn = " ERROR  61  AT LI";
  const std::string theirs = "node 3\r\n";
  const std::string allThree = before + torn + theirs;
  for (const bool anotherFollows : {false, true}) {
    SCOPED_TRACE(anotherFollows ? "another node's line follows" : "nothing follows");
    put("LOG", before);
    // Both descriptors append, so each write lands at the end of the file as it is then, as with
    // two nodes sharing one log.
    const int ours = ::open(path("LOG").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int other = ::open(path("LOG").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(ours, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::write(ours, torn.data(), torn.size()), static_cast<ssize_t>(torn.size()));
    if (anotherFollows) {
      EXPECT_EQ(::write(other, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
    }
    // The 16 bytes of whole lines are followed by 17 torn ones. With nothing behind them the file
    // goes from 33 bytes back to 16. With the other node's 8 bytes behind them it stays at 41,
    // torn text included, since cutting there would destroy a line that is not ours.
    cutBackAppend(ours, torn.size());
    ::close(ours);
    ::close(other);
    EXPECT_EQ(contents("LOG"), anotherFollows ? allThree : before);
  }
}

// The rows are built before any fixture exists, so a row holds functions that work out the path
// and prepare the disk once the test's directory is there. An empty arrange means there is nothing
// to prepare.
struct OpenFailureCase {
  const char* name;
  std::function<std::string(const LinuxFilesTest&)> target;
  std::function<void(const LinuxFilesTest&)> arrange;
  std::array<ErrorNumber, 4> expected;  // open as text, first record, open binary, append
  std::array<std::string, 4> reasons;
};

// GoogleTest finds this by its name and parameter type and prints the case's name in place of the
// object's raw bytes.
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LinuxFileFailureTest : public LinuxFilesTest,
                             public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(LinuxFileFailureTest, EachOperationGivesTheDoorsNumber) {
  const OpenFailureCase& c = GetParam();
  // The disk must be arranged before tryAll touches the target. tryAll also fills the reasons
  // compared afterwards, so the two expectations have to stay in this order.
  if (c.arrange) c.arrange(*this);
  EXPECT_EQ(tryAll(c.target(*this)), c.expected);
  EXPECT_EQ(reasons, c.reasons);
}

std::array<std::string, 4> fourTimes(const std::string& reason) {
  return {reason, reason, reason, reason};
}

using T = LinuxFilesTest;
// A missing directory and a plain file used as a directory share this number; only the reason text
// tells them apart.
constexpr ErrorNumber k53 = error::kFileNotFound;
constexpr ErrorNumber k64 = error::kBadFileName;
constexpr ErrorNumber k75 = error::kPathAccess;

// The NUL case gives its length explicitly, since "A\0B" taken as a C string would stop after the
// A. The 300-letter name exceeds the 255 bytes that Linux file systems commonly allow for one
// name. Being a directory and not being a plain file share a number but not a reason, and the full
// device is the one row whose append differs from its reads.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxFileFailureTest,
    ::testing::Values(OpenFailureCase{"InAMissingDirectory",
                                      [](const T& t) { return t.path("NO/SUCH.SYS"); },
                                      nullptr,
                                      {k53, k53, k53, k53},
                                      fourTimes("No such file or directory")},
                      OpenFailureCase{"UnderAPlainFile",
                                      [](const T& t) { return t.path("PLAIN/X"); },
                                      [](const T& t) { t.put("PLAIN", "x"); },
                                      {k53, k53, k53, k53},
                                      fourTimes("Not a directory")},
                      OpenFailureCase{"Empty",
                                      [](const T&) { return std::string(); },
                                      nullptr,
                                      {k64, k64, k64, k64},
                                      fourTimes("the name is empty")},
                      OpenFailureCase{"HoldsANulByte",
                                      [](const T& t) { return t.path(std::string("A\0B", 3)); },
                                      nullptr,
                                      {k64, k64, k64, k64},
                                      fourTimes("the name holds a NUL byte")},
                      OpenFailureCase{"NameTooLong",
                                      [](const T& t) { return t.path(std::string(300, 'N')); },
                                      nullptr,
                                      {k64, k64, k64, k64},
                                      fourTimes("File name too long")},
                      OpenFailureCase{
                          "SymbolicLinkLoop",
                          [](const T& t) { return t.path("LOOP"); },
                          [](const T& t) { fs::create_symlink(t.path("LOOP"), t.path("LOOP")); },
                          {k64, k64, k64, k64},
                          fourTimes("Too many levels of symbolic links")},
                      OpenFailureCase{"Directory",
                                      [](const T& t) { return t.path("DIR"); },
                                      [](const T& t) { fs::create_directory(t.path("DIR")); },
                                      {k75, k75, k75, k75},
                                      fourTimes("Is a directory")},
                      // Not a plain file, so never opened for reading; full when written.
                      OpenFailureCase{"FullDevice",
                                      [](const T&) { return std::string("/dev/full"); },
                                      nullptr,
                                      {k75, k75, k75, error::kDiskFull},
                                      {"not a plain file", "not a plain file", "not a plain file",
                                       "No space left on device"}}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info) { return info.param.name; });

// Runs `check` as a user who owns none of the test's files: root itself
// reads and writes them all, so as root it runs in a child that has
// dropped to the user "nobody". Gives false when no such user can be had.
bool asUnprivilegedUser(const std::function<bool()>& check, bool& passed) {
  // Without root the check runs right here, as the user who made the files. The tests therefore
  // set the owner's and the others' permission bits alike, so that either route meets the same
  // refusals.
  if (::geteuid() != 0) {
    passed = check();
    return true;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr gid_t kNobody = 65534;
    // Groups go before the user, because a process that has given up root may no longer change
    // them. Status 2 is kept for a failed drop, apart from 0 and 1 for the check's own answer. The
    // child leaves through _exit so that it does not run the exit handlers or flush the buffers it
    // inherited from the test program.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(2);
    }
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  // A failed fork or wait, a child ended by a signal and a failed drop all give false and leave
  // passed untouched, so callers must look at the result first.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 2) {
    return false;
  }
  passed = WEXITSTATUS(status) == 0;
  return true;
}

TEST_F(LinuxFilesTest, RefusedAccessIsPermissionDenied) {
  put("SECRET.CFG", "COM1\r\n");
  put("LOCKED.ERR", "old\r\n");
  fs::create_directory(path("READONLY"));
  fs::permissions(path("SECRET.CFG"), fs::perms::none);
  fs::permissions(path("LOCKED.ERR"), fs::perms::owner_read | fs::perms::others_read);
  // mkdtemp gives the directory to its owner alone. Others get search permission so that the child
  // reaches the files inside and is refused by the files themselves, not on the way to them.
  fs::permissions(directory_, fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(path("READONLY"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  bool passed = false;
  const bool ran = asUnprivilegedUser(
      [this] {
        std::unique_ptr<TextFile> file;
        std::unique_ptr<BinaryFile> binary;
        std::string bytes;
        // The answer comes back as one bool because a failed expectation inside the child would
        // not reach the parent's test result. The chain stops at the first operation that gives
        // another number.
        return files.openText(path("SECRET.CFG"), file) == error::kPermissionDenied &&
               files.readCallerFile(path("SECRET.CFG"), bytes) == error::kPermissionDenied &&
               files.openBinary(path("SECRET.CFG"), binary) == error::kPermissionDenied &&
               files.appendLine(path("LOCKED.ERR"), "x\r\n") == error::kPermissionDenied &&
               files.appendLine(path("READONLY/NEW.ERR"), "x\r\n") == error::kPermissionDenied;
      },
      passed);
  if (!ran) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_TRUE(passed) << "reading a file without read permission, appending to one without write "
                         "permission and creating one in a read-only directory each give 70";
  EXPECT_EQ(contents("LOCKED.ERR"), "old\r\n");
}

// voskelt --check asks whether VOSKELT.ERR could be appended, and changes
// nothing to find out: as the user the door runs as.
TEST_F(LinuxFilesTest, CouldAppendTellsWithoutWriting) {
  put("LOCKED.ERR", "old\r\n");
  fs::create_directory(path("READONLY"));
  fs::create_directory(path("OPEN"));
  put("OPEN/LOG.ERR", "old\r\n");
  fs::permissions(path("LOCKED.ERR"), fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(directory_, fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(path("READONLY"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(path("OPEN"), fs::perms::all);
  fs::permissions(path("OPEN/LOG.ERR"), fs::perms::all);
  // Taken after the directory has been filled. Making a file in it and deleting that file again
  // would leave no name behind but would move this time, so the comparison at the end catches a
  // probe that does so.
  const auto before = fs::last_write_time(path("OPEN"));
  bool passed = false;
  const bool ran = asUnprivilegedUser(
      [this] {
        const auto answer = [this](const std::string& name) {
          const bool could = files.couldAppend(path(name));
          // The reason is added to a "yes" as well, so an answer equals "yes" only if the service
          // also reports no reason.
          return std::string(could ? "yes" : "no: ") + files.failureReason();
        };
        return answer("OPEN/LOG.ERR") == "yes" && answer("OPEN/NEW.ERR") == "yes" &&
               answer("LOCKED.ERR") == "no: Permission denied" &&
               answer("READONLY/NEW.ERR") == "no: Permission denied" &&
               answer("OPEN") == "no: not a plain file" &&
               answer("NONE/NEW.ERR") == "no: No such file or directory";
      },
      passed);
  if (!ran) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_TRUE(passed) << "a file and a directory the user may write take a line; a read-only "
                         "file or directory, a directory in the file's place, a missing "
                         "directory do not";
  EXPECT_FALSE(fs::exists(path("OPEN/NEW.ERR")));
  EXPECT_EQ(contents("OPEN/LOG.ERR"), "old\r\n");
  EXPECT_EQ(fs::last_write_time(path("OPEN")), before);
}

TEST_F(LinuxFilesTest, TellsTheDirectoryAndTheUser) {
  EXPECT_EQ(files.currentDirectory(), fs::current_path().string());
  const std::string user = files.userName();
  const std::string uid = " (" + std::to_string(::geteuid()) + ")";
  // The name must have something in front of the number in brackets. The assertion is fatal
  // because the subtraction below would wrap round for a shorter string.
  ASSERT_GT(user.size(), uid.size()) << user;
  EXPECT_EQ(user.substr(user.size() - uid.size()), uid) << user;
}

// What the suite cannot bring about on this machine: a read-only mount, a
// quota, a refusal that is no permission check.
TEST(FileErrorNumberTest, ErrnosTheSuiteCannotCauseKeepTheirNumbers) {
  // A read-only file system counts as refused permission and a used-up quota as a full disk, the
  // number /dev/full gives above. An input/output error gets the number that a directory in the
  // file's place gets.
  EXPECT_EQ(fileErrorNumber(EROFS), error::kPermissionDenied);
  EXPECT_EQ(fileErrorNumber(EPERM), error::kPermissionDenied);
  EXPECT_EQ(fileErrorNumber(EDQUOT), error::kDiskFull);
  EXPECT_EQ(fileErrorNumber(EIO), error::kPathAccess);
}

}  // namespace
}  // namespace voskelt
