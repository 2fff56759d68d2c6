#pragma once

#include <string>

namespace voskelt {

// " 57" for 57, "-3" for -3: the error notice's form of a number.
std::string noticeForm(long value);
// The notice form and one blank: the error log's form.
std::string logForm(long value);

}  // namespace voskelt
