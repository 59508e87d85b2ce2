#include "client/core/working_folder.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using namespace orufax;
using orufax::test::TempDir;

namespace {

// A made-up tree of folders under the temporary root.
void MakeTree(const TempDir& root, std::initializer_list<const char*> folders) {
    for (const char* f : folders) std::filesystem::create_directories(root.path() / f);
}

// The names other programs of the same working folder (an older OruFax, the report
// fetch of another copy) look for: each file and folder where they expect it.
TEST(WorkingFolder, ItsFilesAndFoldersHaveTheirFixedNames) {
    const std::filesystem::path w = "/w";
    const struct {
        std::filesystem::path got;
        const char* want;
    } cases[] = {
        {TempFolder(w), "/w/Temp"},
        {ReportFolder(w), "/w/Report"},
        {LogsFolder(w), "/w/Logs"},
        {DestInfoPath(w), "/w/Report/DestInfo.ini"},
        {OldRegisterPath(w), "/w/Report/Report.ini"},
        {RegisterPath(w, "kr/abc"), "/w/Report/RPT_ABC.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, std::filesystem::path(c.want));
}

}  // namespace

TEST(WorkingFolder, InstalledOrUnwritableGoesToTheUsersDataFolderPortableStaysBesideTheProgram) {
    TempDir root;
    MakeTree(root, {"usr/bin", "usr/share", "usr/local/bin", "usr/local/share", "opt/orufax/bin",
                    "opt/orufax/share", "opt/loose/bin", "run", "copies/bin"});
    const UserFolderEnvironment env{"", "/home/kim"};
    struct Case {
        const char* name;
        std::filesystem::path programDir;
        bool writable;
        bool perUser;
    };
    const Case cases[] = {
        // Installed: decided by the layout, whether or not the folder can be written (root
        // can write into /usr/bin).
        {"usr prefix, writable", root / "usr/bin", true, true},
        {"usr prefix, read-only", root / "usr/bin", false, true},
        {"usr/local prefix", root / "usr/local/bin", true, true},
        {"opt prefix", root / "opt/orufax/bin", true, true},
        {"prefix given with a trailing separator", root.path() / "usr/bin/", true, true},
        {"bin folder under the root", "/bin", true, true},
        // Portable: a folder of its own, also one called "bin" without a share folder beside it.
        {"scripts/run's folder", root / "run", true, false},
        {"a bin folder that is no prefix", root / "opt/loose/bin", true, false},
        {"a bin folder beside other copies", root / "copies/bin", true, false},
        // A portable copy in a folder it cannot write.
        {"portable, read-only", root / "run", false, true},
    };
    for (const auto& c : cases) {
        WorkingFolderChoice got = ChooseWorkingFolder(c.programDir, c.writable, env);
        EXPECT_EQ(got.perUser, c.perUser) << c.name;
        EXPECT_EQ(got.folder,
                  c.perUser ? std::filesystem::path("/home/kim/.local/share/orufax") : c.programDir)
            << c.name;
        EXPECT_TRUE(got.problem.empty()) << c.name << ": " << got.problem;
    }
}

TEST(WorkingFolder, PerUserFolderFollowsXdgDataHomeAndIgnoresARelativeOne) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;  // "" = none can be named
    };
    const Case cases[] = {
        {"", "/home/kim", "/home/kim/.local/share/orufax"},
        {"/srv/data/kim", "/home/kim", "/srv/data/kim/orufax"},
        {"/srv/data/kim/", "/home/kim", "/srv/data/kim/orufax"},
        {"relative/data", "/home/kim", "/home/kim/.local/share/orufax"},
        {"/srv/data/kim", "", "/srv/data/kim/orufax"},
        {"", "/", "/.local/share/orufax"},
        {"", "", ""},
        {"relative/data", "also-relative", ""},
    };
    for (const auto& c : cases) {
        const UserFolderEnvironment env{c.xdg, c.home};
        EXPECT_EQ(PerUserWorkingFolder(env), std::filesystem::path(c.expected))
            << "XDG_DATA_HOME=" << c.xdg << " HOME=" << c.home;
        WorkingFolderChoice got = ChooseWorkingFolder("/usr/bin", true, env);
        EXPECT_EQ(got.folder, std::filesystem::path(c.expected));
        // Without any folder of the user's own, the choice says so and names the program's folder.
        EXPECT_EQ(got.problem.empty(), *c.expected != '\0') << got.problem;
        if (*c.expected == '\0') EXPECT_NE(got.problem.find("/usr/bin"), std::string::npos) << got.problem;
    }
}
