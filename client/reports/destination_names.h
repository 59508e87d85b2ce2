#pragma once
// Names of a report's destinations from the destination directory. The rule per number N
// is a plain byte search: the first line, in file order, that contains "|" + N, with every
// "|" + N removed. A report names thousands of numbers and a directory holds up to a
// hundred thousand lines, so all numbers are looked up together in one pass over the
// directory instead of one pass per number.
#include <string>
#include <string_view>
#include <vector>

namespace orufax::reports {

// One name per number, in the order of `numbers`; empty where no line matches.
std::vector<std::string> LookupDestinationNames(std::string_view directoryBytes,
                                                const std::vector<std::string>& numbers);

}  // namespace orufax::reports
