/*
 * Turns numbers into text that starts with a minus sign or, from 0 up, a blank.
 */
#include "shutdown/number_forms.h"

namespace voskelt {

std::string noticeForm(long value) {
  return value < 0 ? std::to_string(value) : ' ' + std::to_string(value);
}

std::string logForm(long value) { return noticeForm(value) + ' '; }

}  // namespace voskelt
