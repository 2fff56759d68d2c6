#pragma once

#include <string>
#include <string_view>

#include "setup/caller_facts.h"
#include "support/host_drop_files.h"

namespace voskelt::test {

// Every fact, for a comparison that shows them all when it fails.
std::string factsText(const CallerFacts& facts);

using LayoutTest = bool (*)(std::string_view fileBytes);
using LayoutReader = CallerFacts (*)(std::string_view fileBytes);

// The sample fits the layout's test and is read as the host means it;
// another text on any of its unread lines changes nothing.
void expectReadAsTheHostMeansIt(const HostSample& sample, LayoutTest fits, LayoutReader read);

}  // namespace voskelt::test
