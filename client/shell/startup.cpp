#include "client/shell/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include "client/core/codec.h"
#include "client/core/errors.h"

namespace orufax {

void PrepareWorkingFolder(const std::filesystem::path& workDir) {
    std::error_code ec;
    std::filesystem::create_directories(workDir / "Temp", ec);
    std::filesystem::create_directories(workDir / "Report", ec);
    auto dest = workDir / "Report" / "DestInfo.ini";
    if (!std::filesystem::exists(dest, ec)) {
        int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
}

std::filesystem::path RegisterFilePath(const std::filesystem::path& workDir, const std::string& id) {
    std::string key = RegisterKey(id);
    std::string name;
    try {
        name = Cp949ToUtf8(key);
    } catch (const EncodingError&) {
        name = key;  // bytes as they are; the file system takes them
    }
    return workDir / "Report" / ("RPT_" + name + ".ini");
}

void MigrateOldRegister(const std::filesystem::path& workDir, const std::string& id) {
    auto old = workDir / "Report" / "Report.ini";
    std::error_code ec;
    if (!std::filesystem::exists(old, ec)) return;
    auto target = RegisterFilePath(workDir, id);
    // link + unlink instead of rename, so that an existing register is never replaced.
    if (::link(old.c_str(), target.c_str()) == 0) ::unlink(old.c_str());
}

}  // namespace orufax
