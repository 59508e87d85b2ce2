#pragma once
// File masks of the settings ("*.txt", "FAX_*.dat") matched against file names, as the
// system's own file dialogs and listings match them: without regard to letter case.
#include <string>

namespace orufax::os {

// Whether the file name `name` (UTF-8) matches `mask` (UTF-8): "*" any run of characters,
// "?" one character. POSIX: fnmatch with case folding, so its brackets work there too.
bool MatchesFileMask(const std::string& mask, const std::string& name);

}  // namespace orufax::os
