/*
 * Takes a system lock on a lock file, opening or creating it and then trying every 20 ms until the
 * deadline. Each failure closes the file and throws LockError, with timedOut true only when the
 * time ran out. The lock lasts as long as the open file, so destruction, move-assignment and
 * Release all give it back by closing it.
 */
#include "client/core/file_lock.h"

#include <thread>
#include <utility>

namespace orufax {

namespace {

constexpr std::chrono::milliseconds kRetryEvery{20};

// Rounds up to whole seconds, never below one: 1500 ms gives "2", 0 ms gives "1".
std::string Seconds(std::chrono::milliseconds t) {
    auto s = (t.count() + 999) / 1000;
    return std::to_string(s < 1 ? 1 : s);
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lockFile, const std::string& what,
                   std::chrono::milliseconds timeout, Kind kind, const Pause& pause, unsigned mode) {
    std::error_code ec;
    file_ = os::File::Open(lockFile,
                           {.access = os::OpenOptions::Access::ReadWrite,
                            .create = os::OpenOptions::Create::IfMissing,
                            .mode = mode},
                           ec);
    if (ec)
        throw LockError(what + ": 잠글 수 없습니다.\n(cannot open the lock file " + lockFile.string() + ": " +
                            ec.message() + ")",
                        false);
    const auto lockKind =
        kind == Kind::Exclusive ? os::File::LockKind::Exclusive : os::File::LockKind::Shared;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (file_.TryLock(lockKind, ec)) return;
        // False without an error only means another holder. An error means the lock cannot be had
        // at all, so there is no retry.
        if (ec) {
            file_.Close();
            throw LockError(
                what + ": 잠글 수 없습니다.\n(cannot lock " + lockFile.string() + ": " + ec.message() + ")",
                false);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            file_.Close();
            throw LockError(what + ": 다른 프로그램이 " + Seconds(timeout) +
                                "초 넘게 쓰고 있습니다. 잠시 후 다시 해 주십시오.\n(" + lockFile.string() +
                                " is locked by another program)",
                            true);
        }
        // The wait never runs past the deadline: with 5 ms left it waits 5 ms, so one last try
        // happens at the deadline. Rounding up keeps a sub-millisecond remainder from becoming a
        // zero wait.
        auto wait = std::min(kRetryEvery, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        if (pause)
            pause(wait);
        else
            std::this_thread::sleep_for(wait);
    }
}

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept : file_(std::move(other.file_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The lock held here is given up before this object takes the other's file.
        Release();
        file_ = std::move(other.file_);
    }
    return *this;
}

void FileLock::Release() {
    // Closing the only open file of the lock gives the lock back.
    file_.Close();
}

// For example, "data/jobs.txt" gives "data/jobs.txt.lock".
std::filesystem::path FileLock::Beside(const std::filesystem::path& protectedPath) {
    std::filesystem::path p = protectedPath;
    p += ".lock";
    return p;
}

}  // namespace orufax
