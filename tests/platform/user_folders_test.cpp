/*
 * Tests of ResolveWorkingFolder. A program folder named bin beside a share folder is taken as an
 * installed program, and its working folder is made per user under XDG_DATA_HOME, or under
 * HOME/.local/share when that is unset. Any folders it has to make get mode 0700, while a data
 * folder that already exists keeps its mode. Another program folder, as in the portable case, is
 * used as the working folder itself. ScopedEnv sets HOME and XDG_DATA_HOME for one test and
 * restores them afterwards, so the tests do not leak environment into each other.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/test_support.h"

using namespace orufax;
using orufax::test::TempDir;

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // Saves the old value before changing anything; a null `value` unsets the variable instead of
    // setting it to empty.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if it did not exist before.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Not owned: the pointer must outlive the object, as the string literals used here do.
    const char* name_;
    std::optional<std::string> old_;
};

// Returns the permission bits together with setuid, setgid and sticky (07777); a failed stat is
// reported and yields 0.
unsigned ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

}  // namespace

TEST(UserFolders, InstalledProgramGetsItsWorkingFolderMadeUnderXdgDataHomePrivately) {
    TempDir root;
    std::filesystem::create_directories(root / "prefix/bin");
    std::filesystem::create_directories(root / "prefix/share");
    std::filesystem::create_directories(root / "home");
    ScopedEnv home("HOME", (root / "home").string());
    // Unset, so the per-user folder must come from HOME.
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);

    WorkingFolderChoice got = ResolveWorkingFolder(root / "prefix/bin");
    EXPECT_TRUE(got.problem.empty()) << got.problem;
    EXPECT_TRUE(got.perUser);
    EXPECT_EQ(got.folder, root / "home/.local/share/orufax");
    ASSERT_TRUE(std::filesystem::is_directory(root / "home/.local/share/orufax"));
    // The data folders it had to make are the user's alone, as the XDG rules ask.
    EXPECT_EQ(ModeOf(root / "home/.local"), 0700u);
    EXPECT_EQ(ModeOf(root / "home/.local/share"), 0700u);
    EXPECT_EQ(ModeOf(root / "home/.local/share/orufax"), 0700u);
    // Nothing lands in the prefix.
    EXPECT_TRUE(std::filesystem::is_empty(root / "prefix/bin"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "prefix/share"));
}

TEST(UserFolders, ExistingDataFolderKeepsItsModeAndAPortableCopyItsOwnFolder) {
    TempDir root;
    std::filesystem::create_directories(root / "data");
    ::chmod((root / "data").c_str(), 0755);
    std::filesystem::create_directories(root / "prefix/bin");
    std::filesystem::create_directories(root / "prefix/share");
    std::filesystem::create_directories(root / "portable");
    ScopedEnv xdg("XDG_DATA_HOME", (root / "data").string());

    WorkingFolderChoice installed = ResolveWorkingFolder(root / "prefix/bin");
    EXPECT_EQ(installed.folder, root / "data/orufax");
    EXPECT_EQ(ModeOf(root / "data"), 0755u);
    EXPECT_EQ(ModeOf(root / "data/orufax"), 0700u);

    WorkingFolderChoice portable = ResolveWorkingFolder(root / "portable");
    EXPECT_FALSE(portable.perUser);
    EXPECT_EQ(portable.folder, root / "portable");
    EXPECT_TRUE(portable.problem.empty()) << portable.problem;
}

TEST(UserFolders, AFileInTheWayIsReportedByName) {
    TempDir root;
    std::filesystem::create_directories(root / "prefix/bin");
    std::filesystem::create_directories(root / "prefix/share");
    // A plain file where the data folder belongs: the folder is still reported, and the problem
    // names the blocking path.
    orufax::test::WriteBytes(root / "data", "not a folder");
    ScopedEnv xdg("XDG_DATA_HOME", (root / "data").string());

    WorkingFolderChoice got = ResolveWorkingFolder(root / "prefix/bin");
    EXPECT_EQ(got.folder, root / "data/orufax");
    EXPECT_NE(got.problem.find((root / "data").string()), std::string::npos) << got.problem;
}
