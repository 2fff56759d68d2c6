/*
 * Rejects names no file can have; C calls would end at the NUL.
 */
#include "platform/files.h"

namespace voskelt {

std::string_view unusablePathReason(std::string_view path) {
  if (path.empty()) return "the name is empty";
  if (path.find('\0') != std::string_view::npos) return "the name holds a NUL byte";
  return {};
}

}  // namespace voskelt
