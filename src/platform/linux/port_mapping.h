#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voskelt {

// The n of a port name "COM<n>" (any letter case, n a positive decimal
// number); nothing for any other name.
std::optional<int> comPortNumber(std::string_view portName);

// The device of COM<n>: the variable VOSKELT_COM<n> when it is set and not
// empty, else /dev/ttyS<n-1>.
std::string comDevicePath(int number);

// What VOSKELT_COM<n> holds when the caller is on the door's standard
// output, as today's hosts start a door; never a file's name.
inline constexpr std::string_view kStandardOutputDevice = "-";

// Where the COM ports lead in one run: as comDevicePath says, except that
// COM1 leads to the line the host has handed the door once it has
// (kStandardOutputDevice, on the descriptor that handedDescriptor says).
class PortMapping {
 public:
  [[nodiscard]] std::string comDevicePath(int number) const;
  [[nodiscard]] std::optional<std::string> portDevicePath(std::string_view portName) const;
  // The descriptor that kStandardOutputDevice stands for: the one handed
  // over, else `standardOutput`.
  [[nodiscard]] int handedDescriptor(int standardOutput) const {
    return handed_.value_or(standardOutput);
  }
  // `standardOutputReachesTheCaller`: standard output is that line, or a
  // terminal, pipe or socket beside the socket handed over, which the host
  // may relay to the same caller.
  void handComOneTo(int fd, bool standardOutputReachesTheCaller) {
    handed_ = fd;
    standardOutputReachesTheCaller_ = standardOutputReachesTheCaller;
  }
  [[nodiscard]] bool standardOutputReachesTheCaller() const {
    return standardOutputReachesTheCaller_;
  }
  // What leads COM<number> where comDevicePath says, as a sysop would say
  // it: "VOSKELT_COM1", "the line handed over".
  [[nodiscard]] std::string origin(int number) const;

 private:
  std::optional<int> handed_;
  bool standardOutputReachesTheCaller_ = false;
};

// The mapping of a run whose line no host handed over.
const PortMapping& configuredPortMapping();

// The UART register blocks of COM1 (0x3F8-0x3FF) and COM2 (0x2F8-0x2FF).
struct UartRegister {
  int port;    // 1 or 2
  int offset;  // 0 to 7 from the block's base
};
inline constexpr int kModemControlOffset = 4;
inline constexpr int kModemStatusOffset = 6;

std::optional<UartRegister> uartRegister(int address);

}  // namespace voskelt
