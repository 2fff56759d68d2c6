#include "platform/linux/local_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>

#include "harness/environment.h"
#include "harness/pseudo_terminal.h"
#include "platform/linux/serial_channel.h"

namespace voskelt::test {
namespace {

using harness::ScopedVariable;

// What a console wrote to a pipe, once destroyed.
template <typename Use>
std::string consoleOutput(LinuxLocalConsole::Options options, Use use) {
  // Nothing reads the pipe until the console is gone, so a test's whole output must fit in the
  // pipe's buffer, or the write would block.
  std::array<int, 2> pipeEnds{};
  EXPECT_EQ(::pipe(pipeEnds.data()), 0);
  {
    // The inner scope ends the console before the read, so what its destructor writes is caught
    // too. The write end must be closed as well, or the read loop would wait instead of getting 0
    // at end of file.
    LinuxLocalConsole console(pipeEnds[1], options);
    use(console);
  }
  ::close(pipeEnds[1]);
  std::string output;
  std::array<char, 512> buffer{};
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer.data(), buffer.size())) > 0;) {
    output.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  return output;
}

TEST(LinuxLocalConsoleTest, PlainTextWithoutColours) {
  const std::string output = consoleOutput({false, false}, [](LinuxLocalConsole& console) {
    console.setColor(14, 0);
    console.print("Please wait, ");
    console.printLine("JOHN");
  });
  EXPECT_EQ(output, "Please wait, JOHN\n");
}

// On a pipe or a socket no terminal adds the CR to a line end.
TEST(LinuxLocalConsoleTest, LinesEndInCrLfWhenAsked) {
  const std::string output = consoleOutput({false, false, true}, [](LinuxLocalConsole& console) {
    console.print("Please wait, ");
    console.printLine("JOHN");
    console.printLine("");
  });
  EXPECT_EQ(output, "Please wait, JOHN\r\n\r\n");
}

// Colour 14 is 8 + 6: the 8 selects the bright range from 90, and PC 6 is ANSI 3, which gives 93.
TEST(LinuxLocalConsoleTest, PcColoursAsSgrAndResetAtTheEnd) {
  const std::string output = consoleOutput({true, false}, [](LinuxLocalConsole& console) {
    console.setColor(14, 0);
    console.print("a");
    console.setColor(1, 4);
    console.printLine("b");
  });
  // PC yellow is bright yellow; PC blue on red swaps the ANSI order.
  EXPECT_EQ(output, "\x1b[93;40ma\x1b[34;41mb\n\x1b[0m");
}

// For a program that takes the process over, so that no destructor runs:
// the reset comes at once, and only once, after colours written or still
// pending (a run without the local echo sets them with no text); a console
// given no colour writes nothing more.
TEST(LinuxLocalConsoleTest, FinishResetsTheColoursAtOnceAndOnlyOnce) {
  std::string atFinish;
  const auto written = [&atFinish](int readEnd) {
    std::array<char, 512> buffer{};
    const ssize_t n = ::read(readEnd, buffer.data(), buffer.size());
    atFinish.assign(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  std::array<int, 2> pipeEnds{};
  ASSERT_EQ(::pipe(pipeEnds.data()), 0);
  std::string output = consoleOutput({true, false}, [&](LinuxLocalConsole& console) {
    console.setColor(14, 0);
    console.printLine("a");
    console.setColor(10, 0);
    console.finish();
  });
  EXPECT_EQ(output, "\x1b[93;40ma\n\x1b[92;40m\x1b[0m");
  {
    LinuxLocalConsole console(pipeEnds[1], {true, false});
    console.setColor(14, 0);
    console.print("b");
    console.finish();
    written(pipeEnds[0]);
  }
  ::close(pipeEnds[1]);
  EXPECT_EQ(atFinish, "\x1b[93;40mb\x1b[0m");
  std::array<char, 16> rest{};
  EXPECT_EQ(::read(pipeEnds[0], rest.data(), rest.size()), 0);
  ::close(pipeEnds[0]);
  EXPECT_EQ(consoleOutput({true, false}, [](LinuxLocalConsole& c) { c.finish(); }), "");
  EXPECT_EQ(consoleOutput({true, false},
                          [](LinuxLocalConsole& c) {
                            c.setColor(14, 0);
                            c.setColor(10, 0);
                          }),
            "\x1b[93;40m\x1b[92;40m\x1b[0m");
}

// The escape byte becomes a left arrow or '?', so the "[2J" after it is plain text and can't clear
// the screen.
TEST(LinuxLocalConsoleTest, HighAndControlBytesShowAsPcGlyphs) {
  const std::string name = "Jos\x82 \x1b[2J\x07\x7f";
  EXPECT_EQ(consoleOutput({false, true}, [&](LinuxLocalConsole& c) { c.printLine(name); }),
            "Jos\u00e9 \u2190[2J\u2022\u2302\n");
  // Without UTF-8 no byte outside printable ASCII reaches the terminal.
  EXPECT_EQ(consoleOutput({false, false}, [&](LinuxLocalConsole& c) { c.printLine(name); }),
            "Jos? ?[2J??\n");
}

// Bytes 32 to 126 pass. A newline given to print becomes '?' too, unlike the line end that
// printLine adds.
TEST(LinuxLocalConsoleTest, WithoutUtf8OnlyPrintableAsciiGoesOutAsItIs) {
  std::string everyByte;
  std::string expected;
  for (int value = 0; value < 256; ++value) {
    everyByte.push_back(static_cast<char>(value));
    expected.push_back(value >= 32 && value < 127 ? static_cast<char>(value) : '?');
  }
  EXPECT_EQ(consoleOutput({false, false}, [&](LinuxLocalConsole& c) { c.print(everyByte); }),
            expected);
}

// A host that hands the door the caller's line as its console: the console
// gives way while the line is open, and shows what comes after its close
// (the carrier-lost notice, a failed close's notices).
TEST(LinuxLocalConsoleTest, ConsoleOnTheCallersLineShowsTextAgainOnceTheLineIsClosed) {
  harness::PseudoTerminal terminal;
  const ScopedVariable com1("VOSKELT_COM1", terminal.slavePath());
  LinuxSerialChannel line;
  // The expected text ends in a bare newline; a terminal with output processing could send a
  // carriage return before it.
  LinuxLocalConsole console(terminal.holdSlave(harness::PseudoTerminal::SlaveMode::Raw),
                            {false, false});
  console.giveWayTo(line);
  ASSERT_EQ(line.open("COM1:9600,N,8,1,CS,DS", 255), error::kNone);
  // This text is dropped, not held back: it must not turn up after the close.
  console.printLine("while open");
  ASSERT_EQ(line.close(), error::kNone);
  console.printLine("Carrier Lost");
  EXPECT_EQ(terminal.readArrived(), "Carrier Lost\n");
}

struct LocaleCase {
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
  bool utf8;
};

// GoogleTest finds this by its name and prints a failing case with it, keeping an unset variable
// apart from an empty one.
void PrintTo(const LocaleCase& c, std::ostream* os) {
  const auto shown = [](const char* value) {
    return value == nullptr ? std::string("unset") : '"' + std::string(value) + '"';
  };
  *os << "LC_ALL " << shown(c.lcAll) << ", LC_CTYPE " << shown(c.lcCtype) << ", LANG "
      << shown(c.lang);
}

// The null check comes first because a std::string must not be built from a null pointer.
std::optional<std::string> valueOrUnset(const char* value) {
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

class ConsoleLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

// LC_ALL goes before LC_CTYPE, and that before LANG; an empty value counts as unset. All three are
// set or unset in each case, so the machine's own locale can't decide the result.
TEST_P(ConsoleLocaleTest, Utf8ComesFromTheFirstLocaleVariableSet) {
  const LocaleCase& c = GetParam();
  const ScopedVariable lcAll("LC_ALL", valueOrUnset(c.lcAll));
  const ScopedVariable lcCtype("LC_CTYPE", valueOrUnset(c.lcCtype));
  const ScopedVariable lang("LANG", valueOrUnset(c.lang));
  EXPECT_EQ(LinuxLocalConsole::optionsForStandardOutput().utf8, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleLocaleTest,
                         ::testing::Values(LocaleCase{"en_US.UTF-8", nullptr, nullptr, true},
                                           LocaleCase{"C.utf8", nullptr, nullptr, true},
                                           LocaleCase{"de_DE.UTF-8@euro", nullptr, nullptr, true},
                                           LocaleCase{"C", nullptr, "en_US.UTF-8", false},
                                           LocaleCase{"", "en_US.UTF-8", nullptr, true},
                                           LocaleCase{nullptr, nullptr, "de_DE.ISO-8859-1", false},
                                           LocaleCase{nullptr, nullptr, nullptr, false}));

}  // namespace
}  // namespace voskelt::test
