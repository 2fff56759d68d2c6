#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace voskelt::test {

// The error log holds `before`, then exactly `count` lines as the door
// appends them, " ERROR  57  AT LINE  10170  ON 03-14-1991 AT 09:05:30\r\n",
// for `error` (0: any number) at `label`, at any time; with `dates`, each
// line dated one of them.
void expectLogLines(const std::string& log, int error, int label, std::size_t count = 1,
                    const std::string& before = "", const std::vector<std::string>& dates = {});

// Whether `text` begins with a time stamp as the system log's files show
// it, "Dec  5 09:05:30" or "Dec 25 14:44:40", and a blank.
bool startsWithLogStamp(std::string_view text);

}  // namespace voskelt::test
