/*
 * Decides where the program's working folder lives and names the files and folders inside it.
 * ChooseWorkingFolder asks IsInstalledLayout whether the program folder is the "bin" of a prefix.
 * A portable copy that can write its own folder keeps it; otherwise PerUserWorkingFolder derives a
 * folder from the environment strings the caller read. The path helpers only join names under the
 * chosen folder, and nothing here creates a folder.
 */
#include "client/core/working_folder.h"

#include <system_error>

#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/settings.h"

namespace orufax {

namespace {

// Normalizes and drops a trailing separator: "/opt/x/bin/" becomes "/opt/x/bin", so filename()
// yields "bin"; the root "/" is kept as it is.
std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& p) {
    std::filesystem::path n = p.lexically_normal();
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
}

}  // namespace

bool IsInstalledLayout(const std::filesystem::path& programDir) {
    if (programDir.empty()) return false;
    const std::filesystem::path dir = WithoutTrailingSeparator(programDir);
    if (dir.filename() != "bin") return false;
    const std::filesystem::path prefix = dir.parent_path();
    // A "bin" directly under the root, as "/bin", counts as installed without looking for "share".
    if (prefix == dir.root_path()) return true;
    std::error_code ec;
    // A failed look, such as a missing or unreadable prefix, gives false through ec instead of
    // throwing.
    return std::filesystem::is_directory(prefix / "share", ec);
}

std::filesystem::path PerUserWorkingFolder(const UserFolderEnvironment& env) {
    std::filesystem::path data;
    // Only values starting with '/' count, and XDG_DATA_HOME wins over HOME.
    if (!env.xdgDataHome.empty() && env.xdgDataHome.front() == '/') {
        data = env.xdgDataHome;
    } else if (!env.home.empty() && env.home.front() == '/') {
        data = std::filesystem::path(env.home) / ".local" / "share";
    } else {
        return {};
    }
    return WithoutTrailingSeparator(data) / kPerUserFolderName;
}

WorkingFolderChoice ChooseWorkingFolder(const std::filesystem::path& programDir, bool programDirWritable,
                                        const UserFolderEnvironment& env) {
    WorkingFolderChoice choice;
    const bool installed = IsInstalledLayout(programDir);
    // A portable, writable copy uses programDir as given, unnormalized, with perUser left false.
    if (!installed && programDirWritable) {
        choice.folder = programDir;
        return choice;
    }
    // perUser is set even when no folder can be named, so callers must check problem or an empty
    // folder first.
    choice.perUser = true;
    choice.folder = PerUserWorkingFolder(env);
    if (choice.folder.empty()) {
        choice.problem =
            std::string(installed ? "OruFax is installed in " : "OruFax cannot write into its folder ") +
            programDir.string() +
            ", and no folder of the user's own is known for its working folder: neither "
            "XDG_DATA_HOME nor HOME names an absolute path";
    }
    return choice;
}

std::filesystem::path TempFolder(const std::filesystem::path& workDir) { return workDir / "Temp"; }

std::filesystem::path ReportFolder(const std::filesystem::path& workDir) { return workDir / "Report"; }

std::filesystem::path LogsFolder(const std::filesystem::path& workDir) { return workDir / "Logs"; }

std::filesystem::path DestInfoPath(const std::filesystem::path& workDir) {
    return ReportFolder(workDir) / "DestInfo.ini";
}

std::filesystem::path SentDigestsPath(const std::filesystem::path& workDir) {
    return ReportFolder(workDir) / "SentDigests.lst";
}

std::filesystem::path OldRegisterPath(const std::filesystem::path& workDir) {
    return ReportFolder(workDir) / "Report.ini";
}

std::filesystem::path RegisterPath(const std::filesystem::path& workDir, const std::string& id) {
    const std::string key = RegisterKey(id);
    std::string name;
    try {
        name = Cp949ToUtf8(key);
    } catch (const EncodingError&) {
        name = key;  // bytes as they are; the file system takes them
    }
    return ReportFolder(workDir) / ("RPT_" + name + ".ini");
}

}  // namespace orufax
