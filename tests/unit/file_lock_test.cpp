// The lock between programs, and the register written by several of them at once.
#include "client/core/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs `body` in a child process that ends with its exit code; returns the child's pid.
// `ready` is written (one byte) by the child when `body` signals it through the fd given.
pid_t Child(const std::function<int(int readyFd)>& body, int& readyRead) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    // In the child, _exit makes body's return value the exit status and skips destructors, so
    // objects copied from the test are not cleaned up a second time.
    if (pid == 0) {
        ::close(fds[0]);
        ::_exit(body(fds[1]));
    }
    ::close(fds[1]);
    // With the parent's write end closed, a read on this fd returns 0 instead of blocking once the
    // child exits without writing.
    readyRead = fds[0];
    return pid;
}

void WaitReady(int fd) {
    char c;
    ASSERT_EQ(::read(fd, &c, 1), 1) << "the child did not get ready";
    ::close(fd);
}

int ExitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal gives 128 plus its number, as shells report it: SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// The second lock gets 200ms and a waiting callback; each pause handed to it must be at most
// 200ms, and more than one pause shows it retried before throwing a timed-out LockError.
TEST(FileLock, ASecondHolderWaitsUntilTheTimeOutAndIsToldWhy) {
    TempDir dir;
    const fs::path file = dir / "RPT_X.ini.lock";
    FileLock first(file, "작업 기록 파일", 1s);
    int pauses = 0;
    try {
        FileLock second(file, "작업 기록 파일", 200ms, FileLock::Kind::Exclusive,
                        [&](std::chrono::milliseconds wait) {
                            EXPECT_LE(wait, 200ms);
                            ++pauses;
                            std::this_thread::sleep_for(wait);
                        });
        FAIL() << "a held lock was taken twice";
    } catch (const LockError& e) {
        EXPECT_TRUE(e.TimedOut());
        const std::string what = e.what();
        // rfind at 0 is a starts-with test: the message must begin with the label and fixed text,
        // and must also name the lock file.
        EXPECT_EQ(what.rfind("작업 기록 파일: 다른 프로그램이 1초 넘게 쓰고 있습니다.", 0), 0u) << what;
        EXPECT_NE(what.find(file.string()), std::string::npos) << what;
    }
    EXPECT_GT(pauses, 1) << "the waiting caller passes the time between tries";
    // Given back, it is free at once.
    first.Release();
    // A zero wait still succeeds, so Release frees the lock at once, not when first leaves scope.
    FileLock third(file, "작업 기록 파일", 0ms);
}

TEST(FileLock, SharedHoldersMeetButNotAnExclusiveOne) {
    TempDir dir;
    const fs::path file = dir / "store.lock";
    FileLock a(file, "설정", 0ms, FileLock::Kind::Shared);
    FileLock b(file, "설정", 0ms, FileLock::Kind::Shared);
    EXPECT_THROW(FileLock(file, "설정", 50ms, FileLock::Kind::Exclusive), LockError);
    FileLock moved = std::move(a);
    b = FileLock(dir / "other.lock", "설정", 0ms);  // b's shared lock goes with the assignment
    // The shared hold went with the move into moved, and b's assignment dropped only b's own hold,
    // so one shared holder remains.
    EXPECT_THROW(FileLock(file, "설정", 50ms, FileLock::Kind::Exclusive), LockError) << "moved, still held";
    moved.Release();
    // Now a is moved-from and b holds other.lock, so the file is free for an exclusive lock at
    // once.
    FileLock(file, "설정", 0ms, FileLock::Kind::Exclusive);
}

TEST(FileLock, ALockFileThatCannotBeMadeIsNotATimeOut) {
    TempDir dir;
    try {
        FileLock lock(dir / "no such folder" / "x.lock", "수신처 목록", 1s);
        FAIL() << "locked in a missing folder";
    } catch (const LockError& e) {
        // A lock file that cannot be created is a plain failure, not a timeout, with its own
        // message.
        EXPECT_FALSE(e.TimedOut());
        EXPECT_EQ(std::string(e.what()).rfind("수신처 목록: 잠글 수 없습니다.", 0), 0u) << e.what();
    }
}

TEST(FileLock, AKilledHolderLeavesNoLockBehind) {
    TempDir dir;
    const fs::path file = dir / "Temp.lock";
    int ready = -1;
    pid_t holder = Child(
        [&](int fd) {
            // The lock is taken before the ready byte is written, so the parent's attempt meets a
            // held lock; pause keeps it held until a signal arrives.
            FileLock lock(file, "작업 폴더", 1s);
            (void)!::write(fd, "x", 1);
            ::pause();
            return 0;
        },
        ready);
    WaitReady(ready);
    EXPECT_THROW(FileLock(file, "작업 폴더", 100ms), LockError) << "the child holds it";
    ::kill(holder, SIGKILL);
    // The killed child is reaped first, so the 2s attempt below shows its lock went away with the
    // process.
    ExitCode(holder);
    FileLock mine(file, "작업 폴더", 2s);
}

TEST(JobRegister, WritersInSeveralProcessesLoseNoLine) {
    TempDir dir;
    const fs::path reg = dir / "Report" / "RPT_X.ini";
    constexpr int kWriters = 4, kLines = 25;
    std::vector<pid_t> writers;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char c;
            (void)!::read(start[0], &c, 1);  // all begin together
            try {
                for (int i = 0; i < kLines; ++i) {
                    char name[32];
                    std::snprintf(name, sizeof name, "W%d_1510161430%02d.csv", w, i);
                    if (!AddRegisterLine(reg, SubmissionLine(name, w + 1))) ::_exit(2);
                }
            } catch (const std::exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);  // end of file: every writer reads and begins
    for (pid_t pid : writers) EXPECT_EQ(ExitCode(pid), 0);
    auto lines = ReadLineFile(reg);
    std::set<std::string> keys;
    // A key is the text before the first comma; as many keys as written show none lost, and as
    // many lines as keys show none doubled.
    for (const auto& l : lines) keys.insert(l.substr(0, l.find(',')));
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(kWriters * kLines)) << "lines were lost";
    EXPECT_EQ(lines.size(), keys.size());
}

TEST(JobRegister, AddSaysWhichLinesWereStored) {
    TempDir dir;
    const fs::path reg = dir / "Report" / "RPT_X.ini";
    WriteBytes(reg, "WP_151016143025.csv,2015/10/16_14:30,3,0,0,,WP\r\n");
    EXPECT_FALSE(AddRegisterLine(reg, SubmissionLine("wp_151016143025.CSV", 3))) << "equal apart from case";
    const std::vector<bool> stored = AddRegisterLines(
        reg, {SubmissionLine("JS_151016143026.csv", 2), SubmissionLine("WP_151016143025.csv", 3),
              SubmissionLine("JS_151016143026.csv", 2), SubmissionLine("WP_151016143025.csv", 4)});
    // One flag per input, in order: new JS stored; WP count 3 already present; JS repeated within
    // the batch; WP count 4 differs, so stored.
    EXPECT_EQ(stored, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(ReadBytes(reg),
              "JS_151016143026.csv,2015/10/16_14:30,2,0,0,,JS\r\n"
              "WP_151016143025.csv,2015/10/16_14:30,3,0,0,,WP\r\n"
              "WP_151016143025.csv,2015/10/16_14:30,4,0,0,,WP\r\n");
    // A register in another order takes the other road; the answer is the same.
    WriteBytes(reg, "WP_2.csv,a,1,0,0,,WP\nCH_1.csv,a,1,0,0,,CH\n");
    // The first is stored since its send time comes from its name, not a; the parsed line matches
    // the present CH line apart from case.
    EXPECT_EQ(
        AddRegisterLines(reg, {SubmissionLine("ch_1.CSV", 1), RegisterLine::Parse("ch_1.csv,A,1,0,0,,ch"),
                               SubmissionLine("AA_1.csv", 1)}),
        (std::vector<bool>{true, false, true}));
}

TEST(JobRegister, HoldsJob) {
    TempDir dir;
    const fs::path reg = dir / "RPT_X.ini";
    EXPECT_FALSE(RegisterHoldsJob(reg, "WP_151016143025.csv")) << "no register yet";
    WriteBytes(reg,
               "20000001,2015/10/16_14:30,3,3,0,,WP\r\nwp_151016143025.csv,2015/10/16_14:30,3,0,0,,WP\r\n"
               "JS_151016143026.csvx,2015/10/16_14:30,3,0,0,,JS\r\n");
    const struct {
        const char* name;
        bool held;
    } cases[] = {
        {"WP_151016143025.csv", true},   // letters folded, as the register compares
        {"WP_151016143025.cs", false},   // a prefix of a key is not the key
        {"JS_151016143026.csv", false},  // nor is a key of which it is a prefix
        {"20000001", true},
        {"CH_151016143025.csv", false},
    };
    // Keys are the whole text before the first comma, compared case-folded, so a prefix either way
    // does not match.
    for (const auto& c : cases) EXPECT_EQ(RegisterHoldsJob(reg, c.name), c.held) << c.name;
}
