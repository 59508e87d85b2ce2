/*
 * Prepares the working folder by creating Temp, Report and an empty DestInfo file, and moves the
 * old job register to the user's register name. Every failure lands in an error_code that is not
 * looked at.
 */
#include "client/shell/startup.h"

#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/working_folder.h"
#include "client/os/file.h"

namespace orufax {

void PrepareWorkingFolder(const std::filesystem::path& workDir) {
    std::error_code ec;
    std::filesystem::create_directories(TempFolder(workDir), ec);
    std::filesystem::create_directories(ReportFolder(workDir), ec);
    auto dest = DestInfoPath(workDir);
    if (!std::filesystem::exists(dest, ec)) {
        // Create::New makes the file only if it does not exist yet, so an existing file is never
        // truncated.
        os::File::Open(
            dest, {.access = os::OpenOptions::Access::Write, .create = os::OpenOptions::Create::New}, ec);
    }
}

void MigrateOldRegister(const std::filesystem::path& workDir, const std::string& id) {
    auto old = OldRegisterPath(workDir);
    std::error_code ec;
    // A failed existence check counts as absent, so nothing is moved.
    if (!std::filesystem::exists(old, ec)) return;
    auto target = RegisterPath(workDir, id);
    // link + unlink instead of rename, so that an existing register is never replaced.
    if (os::Link(old, target, ec) == os::LinkOutcome::Linked) os::Remove(old);
}

}  // namespace orufax
