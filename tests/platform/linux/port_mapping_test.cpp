/*
 * Checks how a COM port name becomes a device path and how a UART address becomes a port and
 * register offset. A name is first parsed to a number; that number selects the environment
 * variable that may name the device, with a ttyS device as the fallback. Names that don't parse
 * must give no device at all, whatever the environment holds.
 */
#include "platform/linux/port_mapping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harness/environment.h"

namespace voskelt::test {
namespace {

using harness::ScopedVariable;

struct MappingRow {
  std::string portName;
  std::optional<std::string> variableValue;  // VOSKELT_COM<n>; nothing: unset
  std::optional<std::string> device;
};

// Without a variable, port n maps to ttyS with n - 1, so COM10 gives /dev/ttyS9. Letter case in
// the name makes no difference.
TEST(PortMappingTest, ComPortsMapToTheirVariableOrTheMatchingTtyS) {
  const std::vector<MappingRow> rows = {
      {"COM1", std::nullopt, "/dev/ttyS0"},
      {"COM1", "/tmp/line-one", "/tmp/line-one"},
      {"com1", "/tmp/line-one", "/tmp/line-one"},
      {"com1", std::nullopt, "/dev/ttyS0"},
      {"Com3", std::nullopt, "/dev/ttyS2"},
      {"Com3", "/dev/pts/7", "/dev/pts/7"},
      {"cOM2", "", "/dev/ttyS1"},  // an empty variable maps nothing
      {"COM10", std::nullopt, "/dev/ttyS9"},
      {"COM07", "/tmp/seven", "/tmp/seven"},  // leading zeros: still port 7
      {"COM1", "-", "-"},                     // standard output, never a file named -
  };
  for (const MappingRow& row : rows) {
    SCOPED_TRACE(row.portName + " / " + row.variableValue.value_or("(unset)"));
    const std::optional<int> number = comPortNumber(row.portName);
    ASSERT_TRUE(number.has_value());
    // The variable's name is built from the parsed number, not the text, so COM07 is looked up as
    // VOSKELT_COM7. It must stay set while the mapping is made and asked.
    const ScopedVariable variable("VOSKELT_COM" + std::to_string(*number), row.variableValue);
    EXPECT_EQ(configuredPortMapping().portDevicePath(row.portName), row.device);
  }
}

TEST(PortMappingTest, OtherNamesHaveNoDevice) {
  // COM1 is mapped on purpose: a parser that let "COM1:" or " COM1" through would return this path
  // and fail the test.
  const ScopedVariable variable("VOSKELT_COM1", "/tmp/line-one");
  const std::vector<std::string> names = {
      "",      "COM",  "COM0", "COM00", "COM-1", "COM+1", "COM1:", " COM1",
      "COM1 ", "COMA", "LPT1", "CON1",  "AUX",   "CM1",   "COM1A", "COM99999999999999999999",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE("'" + name + "'");
    EXPECT_EQ(comPortNumber(name), std::nullopt);
    EXPECT_EQ(configuredPortMapping().portDevicePath(name), std::nullopt);
  }
}

TEST(PortMappingTest, PortNumbersAreReadInDecimal) {
  EXPECT_EQ(comPortNumber("COM1"), 1);
  EXPECT_EQ(comPortNumber("com2"), 2);
  EXPECT_EQ(comPortNumber("Com12"), 12);
}

// Each port owns eight addresses from its base, and the offset is the distance from it: 0x3FE -
// 0x3F8 = 6, the modem status register. The addresses just outside each block belong to no port.
TEST(PortMappingTest, UartAddressesBelongToComOneAndComTwo) {
  struct Row {
    int address;
    std::optional<int> port;
    int offset;
  };
  const std::vector<Row> rows = {
      {0x3F8, 1, 0},
      {0x3FC, 1, kModemControlOffset},
      {0x3FE, 1, kModemStatusOffset},
      {0x3FF, 1, 7},
      {0x2F8, 2, 0},
      {0x2FC, 2, kModemControlOffset},
      {0x2FE, 2, kModemStatusOffset},
      {0x2FF, 2, 7},
      {0x3F0, std::nullopt, 0},
      {0x3F7, std::nullopt, 0},
      {0x400, std::nullopt, 0},
      {0x2F7, std::nullopt, 0},
      {0x300, std::nullopt, 0},
      {0, std::nullopt, 0},
      {-1, std::nullopt, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    const std::optional<UartRegister> uart = uartRegister(row.address);
    // A mismatch must end the test here, because the lines below dereference both optionals. For
    // rows without a port the offset is not compared.
    ASSERT_EQ(uart.has_value(), row.port.has_value());
    if (!uart) continue;
    EXPECT_EQ(uart->port, *row.port);
    EXPECT_EQ(uart->offset, row.offset);
  }
}

}  // namespace
}  // namespace voskelt::test
