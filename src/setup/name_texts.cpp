/*
 * Text helpers that return a changed copy of their input.
 */
#include "setup/name_texts.h"

#include "state/trailing_blanks.h"

namespace voskelt {

std::string normalizedPortName(std::string_view name) {
  std::string normal = trimTrailingBlanks(name);
  if (normal.size() > 4 && normal[4] == ':') {
    normal[4] = ' ';
    // Drops the blank that replaced a final colon; "COM1:x" stays "COM1 x".
    normal = trimTrailingBlanks(normal);
  }
  return normal;
}

std::string shownPortName(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return std::string(name);
}

std::string shownSafely(std::string_view text) {
  std::string shown(text);
  for (char& byte : shown) {
    // The cast keeps bytes from 0x80 up unchanged where char is signed.
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
  }
  return shown;
}

}  // namespace voskelt
