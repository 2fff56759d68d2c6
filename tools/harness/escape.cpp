/*
 * Turns bytes into printable text one at a time; doubling the backslash keeps a literal "\e"
 * distinct from an escaped ESC.
 */
#include "harness/escape.h"

namespace voskelt::harness {

std::string escapeBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : bytes) {
    // Where char is signed, 0xFF would be -1 and index outside kHex; as unsigned its halves are 15
    // and 15, giving \xFF.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 27:
        escaped += "\\e";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\f':
        escaped += "\\f";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      default:
        if (byte >= 0x20 && byte < 0x7F) {
          escaped += c;
        } else {
          escaped += "\\x";
          escaped += kHex[byte >> 4];
          escaped += kHex[byte & 0x0F];
        }
    }
  }
  return escaped;
}

}  // namespace voskelt::harness
