#pragma once
// The system's side of choosing the working folder: what the environment says about the
// user's folders, whether a folder can be written, and making a folder of the user's own.
#include <filesystem>
#include <string>

#include "client/core/working_folder.h"

namespace orufax {

// $XDG_DATA_HOME and the home folder ($HOME, else the password database's entry).
UserFolderEnvironment ReadUserFolderEnvironment();

// Whether this process may create files in `dir` (for root: unless it is on a read-only
// file system).
bool FolderWritable(const std::filesystem::path& dir);

// Creates `dir` and any missing parents with mode 0700 (the XDG rule for the user's data
// folders); folders that exist are left as they are. Returns what failed, naming the
// folder, or an empty text.
std::string MakeUserFolder(const std::filesystem::path& dir);

// The working folder of a program whose file lies in `programDir`, created when it is a
// per-user folder. `problem` says what went wrong: the per-user folder cannot be made
// (the folder is still the per-user one, so what fails later names it), or no per-user
// folder can be named (the folder is then the program's own).
WorkingFolderChoice ResolveWorkingFolder(const std::filesystem::path& programDir);

}  // namespace orufax
