// Without the platform adapters there is no per-user folder to choose (that is
// platform/user_folders): the working folder is the program's own, as for a portable copy.
#include "cli/options.h"
#include "client/core/errors.h"
#include "client/os/process.h"

namespace orufax::cli {

std::filesystem::path DefaultWorkingFolder() {
    std::error_code ec;
    const auto program = os::RunningProgram(ec);
    if (ec)
        throw FileError("the folder of orufax-cli cannot be found (" + ec.message() +
                        "); give the working folder with --workdir");
    return program.parent_path();
}

}  // namespace orufax::cli
