/*
 * Reads the home and XDG data folders from the environment, tests whether a folder can be written
 * with access(), and creates a per-user folder chain with mode 0700. ResolveWorkingFolder lets
 * ChooseWorkingFolder pick a folder. It then either falls back to the program's folder or creates
 * the chosen per-user one, keeping any failure in `problem`.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orufax {

UserFolderEnvironment ReadUserFolderEnvironment() {
    UserFolderEnvironment env;
    // An empty XDG_DATA_HOME is still copied; only HOME is checked for being empty.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg) env.xdgDataHome = xdg;
    if (const char* home = std::getenv("HOME"); home && *home) {
        env.home = home;
    } else {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when the system sets no limit; 16384 bytes is used then.
        std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
        struct passwd pw {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            env.home = found->pw_dir;
    }
    return env;
}

bool FolderWritable(const std::filesystem::path& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

std::string MakeUserFolder(const std::filesystem::path& dir) {
    std::filesystem::path built;
    for (const auto& part : dir.lexically_normal()) {
        if (part.empty()) continue;
        built /= part;
        // An existing component counts as success, so a plain file in the way is caught only by
        // the stat check below.
        if (::mkdir(built.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return "cannot create the folder " + built.string() + ": " + std::strerror(errno);
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        return "cannot create the folder " + dir.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "cannot create the folder " + dir.string() + ": a file of that name is in the way";
    return {};
}

WorkingFolderChoice ResolveWorkingFolder(const std::filesystem::path& programDir) {
    WorkingFolderChoice choice =
        ChooseWorkingFolder(programDir, FolderWritable(programDir), ReadUserFolderEnvironment());
    // No folder of the user's own can be named only without a home folder at all; the
    // program's folder is then the only one there is.
    if (choice.folder.empty())
        choice.folder = programDir;
    else if (choice.perUser)
        choice.problem = MakeUserFolder(choice.folder);
    return choice;
}

}  // namespace orufax
