#pragma once
// Where the working folder ("Temp", "Report", "Logs", the Notice program and its day
// flag) lives. A portable copy keeps it beside the program file; an installed program
// keeps it in a folder of each user's own, because the install prefix belongs to the
// system and is shared by every user.
#include <filesystem>
#include <string>

namespace orufax {

// The folder name under the user's data folder ($XDG_DATA_HOME).
inline constexpr const char* kPerUserFolderName = "orufax";

// What the environment says about the user's folders, as read by the caller.
struct UserFolderEnvironment {
    std::string xdgDataHome;  // $XDG_DATA_HOME, empty when unset
    std::string home;         // the user's home folder, empty when unknown
};

// True when `programDir` is the "bin" folder of an install prefix: named "bin", with a
// "share" folder beside it (/usr, /usr/local, /opt/<name>, any --prefix), or directly
// under the root. Decided by the layout alone: root can write into any prefix, and an
// installed program is installed whoever runs it.
bool IsInstalledLayout(const std::filesystem::path& programDir);

// $XDG_DATA_HOME/orufax, or ~/.local/share/orufax when $XDG_DATA_HOME is unset, empty or
// not absolute (a relative value is ignored, as the XDG rules ask). Empty when neither
// names a folder.
std::filesystem::path PerUserWorkingFolder(const UserFolderEnvironment& env);

struct WorkingFolderChoice {
    std::filesystem::path folder;
    bool perUser = false;  // true: the per-user folder; false: beside the program file
    std::string problem;   // set when a per-user folder is needed but none can be named
};

// The program's working folder: the per-user folder when the program is installed or
// its own folder cannot be written, else the program's folder.
WorkingFolderChoice ChooseWorkingFolder(const std::filesystem::path& programDir, bool programDirWritable,
                                        const UserFolderEnvironment& env);

// The working folder's own files and folders, named here only.
// "Temp": submission files from their conversion until they are sent.
std::filesystem::path TempFolder(const std::filesystem::path& workDir);
// "Report": the job registers, the destination directory and the fetched reports.
std::filesystem::path ReportFolder(const std::filesystem::path& workDir);
// "Logs": the SMS activity logs.
std::filesystem::path LogsFolder(const std::filesystem::path& workDir);
// "Report/DestInfo.ini": the destination directory.
std::filesystem::path DestInfoPath(const std::filesystem::path& workDir);
// "Report/SentDigests.lst": what this folder faxed lately, by content, so that the same
// submission is not sent twice by accident. Not ".txt": the report files of the folder are
// "<job>.txt".
std::filesystem::path SentDigestsPath(const std::filesystem::path& workDir);
// "Report/Report.ini": the register of old versions, before it was named by the user.
std::filesystem::path OldRegisterPath(const std::filesystem::path& workDir);
// The user's job register: "Report/RPT_" + the register key of `id` + ".ini" (the key is
// CP949; on disk UTF-8, or its bytes as they are when they are not CP949).
std::filesystem::path RegisterPath(const std::filesystem::path& workDir, const std::string& id);

}  // namespace orufax
