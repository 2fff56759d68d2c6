#pragma once

#include <set>
#include <string>
#include <string_view>

#include "setup/caller_file.h"
#include "support/host_drop_files.h"

namespace voskelt::test {

// Every fact, for a comparison that shows them all when it fails.
std::string factsText(const CallerFacts& facts);

// The facts of a file read as `layout`, as its row's reader gives them (the
// door-configuration form, which keeps the file's local mark).
CallerFacts readAs(CallerFileLayout layout, std::string_view fileBytes);

// The password's and the other private lines of the file as the row reads
// it: those of its host's variant where it is one, lines after a count of
// lines moved down by that count.
std::set<int> privateLinesIn(const CallerFileReader& row, const HostFile& file);

// The sample fits the layout's test and is read as the host means it;
// another text on any of its unread lines, and on its row's private ones,
// changes nothing.
void expectReadAsTheHostMeansIt(const HostSample& sample, CallerFileLayout layout);

}  // namespace voskelt::test
