#include "client/shell/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/working_folder.h"

namespace orufax {

void PrepareWorkingFolder(const std::filesystem::path& workDir) {
    std::error_code ec;
    std::filesystem::create_directories(TempFolder(workDir), ec);
    std::filesystem::create_directories(ReportFolder(workDir), ec);
    auto dest = DestInfoPath(workDir);
    if (!std::filesystem::exists(dest, ec)) {
        int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
}

void MigrateOldRegister(const std::filesystem::path& workDir, const std::string& id) {
    auto old = OldRegisterPath(workDir);
    std::error_code ec;
    if (!std::filesystem::exists(old, ec)) return;
    auto target = RegisterPath(workDir, id);
    // link + unlink instead of rename, so that an existing register is never replaced.
    if (::link(old.c_str(), target.c_str()) == 0) ::unlink(old.c_str());
}

}  // namespace orufax
