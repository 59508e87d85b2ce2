/*
 * Matches a name against a shell wildcard mask, ignoring letter case.
 */
#include "client/os/file_mask.h"

#include <fnmatch.h>

namespace orufax::os {

bool MatchesFileMask(const std::string& mask, const std::string& name) {
    return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace orufax::os
