#include "client/shell/notice_launcher.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tests/support/test_support.h"

extern char** environ;

using namespace orufax;
using orufax::test::ReadBytes;
using orufax::test::TempDir;
using orufax::test::WriteBytes;

namespace {

// Waits for a file that a started program writes; the started program is not our child,
// so its file is the only sign that it ran.
bool WaitForFile(const std::filesystem::path& path) {
    for (int i = 0; i < 600; ++i) {
        if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it finish the line
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string ReportingProgram(const std::filesystem::path& report) {
    return "#!/bin/sh\n"
           "echo \"args=$# dir=$(pwd) ppid=$PPID\" > '" +
           report.string() + "'\n";
}

}  // namespace

TEST(NoticeLauncher, WritesAnExecutableCopyAndStartsItDetachedWithoutArguments) {
    TempDir dir, out;
    auto report = out / "report";
    std::string program = ReportingProgram(report);
    WriteBytes(dir / std::string(kNoticeProgramName), "an older Notice");

    NoticeLaunchResult r = WriteAndStartNotice(program, dir.path());
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.path, dir / std::string(kNoticeProgramName));
    EXPECT_EQ(ReadBytes(r.path), program);
    struct stat st {};
    ASSERT_EQ(::stat(r.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    ASSERT_TRUE(WaitForFile(report)) << "the written program did not run";
    std::string line = ReadBytes(report);
    EXPECT_NE(line.find("args=0 "), std::string::npos) << line;
    EXPECT_NE(line.find("dir=" + std::filesystem::canonical(dir.path()).string() + " "), std::string::npos)
        << line;
    EXPECT_EQ(line.find("ppid=" + std::to_string(::getpid()) + "\n"), std::string::npos)
        << "the started program must not be a child of OruFax: " << line;

    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// The window's creation hands the start to a thread of its own: the file is in place when
// the call returns, and the program runs with the environment of the moment of the call,
// whatever the caller changes afterwards.
TEST(NoticeLauncher, AStartAsideHasTheFileInPlaceAndTheEnvironmentOfTheCall) {
    TempDir dir, out;
    auto report = out / "report";
    const std::string program =
        "#!/bin/sh\necho \"args=$# dir=$(pwd) probe=$ORUFAX_TEST_PROBE.\" > '" + report.string() + "'\n";
    ::setenv("ORUFAX_TEST_PROBE", "at-the-call", 1);
    NoticeLaunchResult r;
    {
        std::jthread starter;
        r = WriteAndStartNoticeAside(program, dir.path(), starter);
        ::setenv("ORUFAX_TEST_PROBE", "changed-later", 1);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(ReadBytes(dir / std::string(kNoticeProgramName)), program)
            << "not written before the return";
    }
    ::unsetenv("ORUFAX_TEST_PROBE");
    ASSERT_TRUE(WaitForFile(report)) << "the written program did not run";
    EXPECT_EQ(ReadBytes(report),
              "args=0 dir=" + std::filesystem::canonical(dir.path()).string() + " probe=at-the-call.\n");

    // A write that fails starts nothing and says so.
    std::jthread starter;
    WriteBytes(out / "file", "x");
    r = WriteAndStartNoticeAside(program, out / "file", starter);
    EXPECT_EQ(r.outcome, NoticeLaunchResult::Outcome::WriteFailed);
    EXPECT_FALSE(starter.joinable());
}

// Held behind a gate, the start waits until the gate opens (the main window is on the
// screen), or until the program ends without opening it: Notice starts all the same.
TEST(NoticeLauncher, AGatedStartWaitsForTheGateOrTheEnd) {
    TempDir dir, out;
    const auto report = out / "report";
    const std::string program = "#!/bin/sh\necho started > '" + report.string() + "'\n";
    {
        StartGate gate;
        std::jthread starter;
        const NoticeLaunchResult r = WriteAndStartNoticeAside(program, dir.path(), starter, &gate);
        ASSERT_TRUE(r.ok()) << r.message;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(std::filesystem::exists(report)) << "started before the gate opened";
        gate.Open();
        ASSERT_TRUE(WaitForFile(report)) << "not started when the gate opened";
    }
    std::filesystem::remove(report);
    {
        StartGate gate;
        std::jthread starter;
        ASSERT_TRUE(WriteAndStartNoticeAside(program, dir.path(), starter, &gate).ok());
    }
    EXPECT_TRUE(WaitForFile(report)) << "an end before the gate opened started nothing";
}

TEST(NoticeLauncher, ReplacesTheFileOfANoticeThatStillRuns) {
    TempDir dir, out;
    auto target = dir / std::string(kNoticeProgramName);
    // An earlier Notice still runs from the file: a copy of a real program, kept running.
    WriteBytes(target, ReadBytes("/bin/sleep"));
    std::filesystem::permissions(target, std::filesystem::perms(0755));
    pid_t older = 0;
    std::string t = target.string();
    char* const argv[] = {t.data(), const_cast<char*>("60"), nullptr};
    ASSERT_EQ(::posix_spawn(&older, t.c_str(), nullptr, nullptr, argv, environ), 0);

    auto report = out / "report";
    NoticeLaunchResult r = WriteAndStartNotice(ReportingProgram(report), dir.path());
    EXPECT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(WaitForFile(report));

    ::kill(older, SIGTERM);
    int status = 0;
    ::waitpid(older, &status, 0);
}

TEST(NoticeLauncher, FailuresSayWhatAndWhere) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string program;
        std::filesystem::path folder;
        NoticeLaunchResult::Outcome outcome;
    } cases[] = {
        {"folder missing", "#!/bin/sh\n", dir / "missing", NoticeLaunchResult::Outcome::WriteFailed},
        {"nothing embedded", "", dir.path(), NoticeLaunchResult::Outcome::WriteFailed},
        {"not a program", "this is not a program\n", dir.path(), NoticeLaunchResult::Outcome::StartFailed},
    };
    for (const auto& c : cases) {
        NoticeLaunchResult r = WriteAndStartNotice(c.program, c.folder);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_NE(r.message.find((c.folder / std::string(kNoticeProgramName)).string()), std::string::npos)
            << c.name << ": " << r.message;
    }
}

TEST(NoticeLauncher, AFolderThatCannotBeWrittenKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    auto target = dir / std::string(kNoticeProgramName);
    WriteBytes(target, "old");
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0555));
    NoticeLaunchResult r = WriteAndStartNotice("#!/bin/sh\n", dir.path());
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    EXPECT_EQ(r.outcome, NoticeLaunchResult::Outcome::WriteFailed);
    EXPECT_NE(r.message.find("Permission denied"), std::string::npos) << r.message;
    EXPECT_EQ(ReadBytes(target), "old");
}

// A Notice already there with exactly the bytes this start would write is left as it is
// (the same file, not rewritten); anything else there is replaced by a complete,
// executable copy.
TEST(NoticeLauncher, KeepsAnIdenticalFileAndReplacesAnyOther) {
    TempDir out;
    const auto report = out / "report";
    const std::string program = ReportingProgram(report);
    std::string oneByteOff = program;
    oneByteOff[oneByteOff.size() - 2] ^= 0x01;
    struct Case {
        const char* name;
        std::string existing;  // bytes of the file there before the start
        unsigned mode;         // its permissions
        bool asLink;           // a symbolic link to a file with those bytes
        bool kept;             // the same file afterwards
    } cases[] = {
        {"identical", program, 0755, false, true},
        {"one byte differs", oneByteOff, 0755, false, false},
        {"longer", program + "\n", 0755, false, false},
        {"cut short", program.substr(0, program.size() / 2), 0755, false, false},
        {"empty", "", 0755, false, false},
        {"identical, not executable", program, 0644, false, false},
        {"identical, behind a link", program, 0755, true, false},
    };
    for (const auto& c : cases) {
        TempDir dir, elsewhere;
        const auto target = dir / std::string(kNoticeProgramName);
        const auto written = c.asLink ? elsewhere / "linked" : target;
        WriteBytes(written, c.existing);
        std::filesystem::permissions(written, std::filesystem::perms(c.mode));
        if (c.asLink) std::filesystem::create_symlink(written, target);
        struct stat before {};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0) << c.name;
        std::filesystem::remove(report);

        NoticeLaunchResult r = WriteAndStartNotice(program, dir.path());
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message;
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0) << c.name;
        EXPECT_EQ(after.st_ino == before.st_ino, c.kept) << c.name;
        EXPECT_TRUE(S_ISREG(after.st_mode)) << c.name;
        EXPECT_EQ(after.st_mode & 0777, 0755u) << c.name;
        EXPECT_EQ(ReadBytes(target), program) << c.name;
        if (c.asLink) EXPECT_EQ(ReadBytes(written), c.existing) << c.name << ": the linked file was written";
        EXPECT_TRUE(WaitForFile(report)) << c.name << ": not started";
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            (void)e;
            ++files;
        }
        EXPECT_EQ(files, 1) << c.name << ": a temporary file was left";
    }
}
