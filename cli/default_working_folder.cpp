/*
 * Finds the default working folder from the running program's path. If that path cannot be had, a
 * FileError pointing to --workdir is thrown. Otherwise ResolveWorkingFolder chooses from the
 * program's folder, and any problem it reports is printed to standard error.
 */
#include <cstdio>

#include "cli/options.h"
#include "cli/printable.h"
#include "client/core/errors.h"
#include "client/os/process.h"
#include "platform/user_folders.h"

namespace orufax::cli {

std::filesystem::path DefaultWorkingFolder() {
    std::error_code ec;
    const auto program = os::RunningProgram(ec);
    if (ec)
        throw FileError("the folder of orufax-cli cannot be found (/proc/self/exe: " + ec.message() +
                        "); give the working folder with --workdir");
    const WorkingFolderChoice choice = ResolveWorkingFolder(program.parent_path());
    if (!choice.problem.empty())
        WriteBytes(stderr, "orufax-cli: " + Printable(choice.problem, Breaks::Kept) + "\n");
    return choice.folder;
}

}  // namespace orufax::cli
