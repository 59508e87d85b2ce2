// Every file the program replaces goes through one temporary file: what each writer asks
// of it (the new file's permission, flushing, a lock against cleaning) and what is left
// when it is dropped or fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;
namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

int Entries(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(TemporaryFile, EachWriterGetsThePermissionItAsksFor) {
    struct Case {
        const char* what;
        TemporaryFile::Options options;
        mode_t umask;
        int oldMode;  // -1: no file of that name yet
        unsigned want;
    } cases[] = {
        {"Notice's program, over an old one that is not executable",
         {.mode = 0755, .exactMode = true},
         022,
         0644,
         0755},
        {"Notice's program, whatever the umask", {.mode = 0755, .exactMode = true}, 077, -1, 0755},
        {"a settings store, which keeps its own 0600", {.mode = 0644, .keepMode = true}, 022, 0600, 0600},
        {"a first settings store", {.mode = 0600, .keepMode = true}, 022, -1, 0600},
        {"a job register", {.mode = 0644, .keepMode = true}, 022, -1, 0644},
        {"a submission file, not flushed", {.mode = 0644, .flush = false}, 022, 0600, 0644},
        {"a download", {.mode = 0644, .hold = true}, 022, 0640, 0644},
        // A user who keeps files private: what the program makes stays private too.
        {"a first job register, private umask", {.mode = 0644, .keepMode = true}, 077, -1, 0600},
        {"a submission file, private umask", {.mode = 0644, .flush = false}, 077, 0644, 0600},
        {"a report download, private umask", {.mode = 0644, .hold = true}, 077, -1, 0600},
        {"a report download, group umask", {.mode = 0644, .hold = true}, 027, -1, 0640},
        {"a job register, private umask, keeps the old file's 0644",
         {.mode = 0644, .keepMode = true},
         077,
         0644,
         0644},
    };
    const mode_t before = ::umask(022);
    for (const Case& c : cases) {
        ::umask(c.umask);
        TempDir dir;
        const fs::path target = dir / "file.bin";
        if (c.oldMode >= 0) {
            WriteBytes(target, "old");
            fs::permissions(target, fs::perms(c.oldMode));
        }
        TemporaryFile file = TemporaryFile::Beside(target, c.options);
        file.Write("new\r\n");
        file.RenameTo(target);
        EXPECT_EQ(ReadBytes(target), "new\r\n") << c.what;
        EXPECT_EQ(ModeOf(target), c.want) << c.what;
        EXPECT_EQ(Entries(dir.path()), 1) << c.what;
    }
    ::umask(before);
}

TEST(TemporaryFile, DroppedOrFailedLeavesTheOldFileAndNothingElse) {
    TempDir dir;
    const fs::path target = dir / "DestInfo.ini";
    WriteBytes(target, "old\r\n");
    {
        TemporaryFile dropped = TemporaryFile::Beside(target, {});
        dropped.Write("half");
        EXPECT_EQ(Entries(dir.path()), 2);  // the new content waits beside the file
        EXPECT_EQ(fs::path(dropped.Path()).parent_path(), dir.path());
        EXPECT_EQ(fs::path(dropped.Path()).filename().string().substr(0, 14), ".DestInfo.ini.");
    }
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(Entries(dir.path()), 1);

    TemporaryFile astray = TemporaryFile::Beside(target, {});
    astray.Write("new\r\n");
    try {
        astray.RenameTo(dir / "no-such-folder" / "DestInfo.ini");
        ADD_FAILURE() << "a rename into a missing folder went through";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "cannot replace " + (dir / "no-such-folder" / "DestInfo.ini").string() + ": ", 0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(Entries(dir.path()), 1);

    try {
        TemporaryFile::Beside(dir / "no-such-folder" / "x.ini", {});
        ADD_FAILURE() << "a temporary file in a missing folder was made";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "cannot write " + (dir / "no-such-folder" / "x.ini").string() + ": ", 0),
                  0u)
            << e.what();
    }
}

// OruFax starts Notice while another thread may be writing a file: a descriptor inherited
// by the started program would keep that file open, and a program file written so would be
// "text file busy" for its own start.
TEST(TemporaryFile, ItsDescriptorIsNotInherited) {
    TempDir dir;
    TemporaryFile file = TemporaryFile::Beside(dir / "Notice", {.mode = 0755});
    const int flags = ::fcntl(file.Fd(), F_GETFD);
    ASSERT_GE(flags, 0);
    EXPECT_TRUE(flags & FD_CLOEXEC);
}

// A fetch removes the downloads that a killed program left; a download in progress holds
// its file so that a fetch running at the same time leaves it.
TEST(TemporaryFile, AHeldDownloadIsNotTakenForALeftOne) {
    TempDir dir;
    TemporaryFile held = TemporaryFile::Beside(dir / "20000001.txt", {.hold = true}, ".part-");
    TemporaryFile notHeld = TemporaryFile::Beside(dir / "20000002.txt", {.hold = false}, ".part-");
    held.Write("part");
    RemoveLeftDownloads(dir.path());
    EXPECT_TRUE(fs::exists(held.Path()));
    EXPECT_FALSE(fs::exists(notHeld.Path()));
    held.RenameTo(dir / "20000001.txt");
    EXPECT_EQ(ReadBytes(dir / "20000001.txt"), "part");
}

// A file that must be made once: the first writer's name stands, a later writer finds it
// taken and leaves it as it is.
TEST(TemporaryFile, LinkToNeverReplaces) {
    TempDir dir;
    const fs::path target = dir / "registry.reg.key";
    TemporaryFile first = TemporaryFile::Beside(target, {.mode = 0600});
    first.Write("first\n");
    EXPECT_TRUE(first.LinkTo(target));
    TemporaryFile second = TemporaryFile::Beside(target, {.mode = 0600});
    second.Write("second\n");
    EXPECT_FALSE(second.LinkTo(target));
    EXPECT_EQ(ReadBytes(target), "first\n");
    EXPECT_EQ(Entries(dir.path()), 1);
}

}  // namespace
