#pragma once
// A lock between programs on one file or folder: OruFax, orufax-cli and Notice run side by
// side on one working folder, and every read-modify-write of lasting data holds one.
// The lock is a system lock (os::File::TryLock) on a lock file beside what it protects
// (the protected file itself is replaced by rename, so it cannot carry the lock). The
// system drops the lock when its holder ends, also when it is killed, so a lock is never
// left behind. Lock files are
// never removed: a removed one would let two holders lock two different files.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "client/core/errors.h"
#include "client/os/file.h"

namespace orufax {

// The lock could not be had: another program held it past the time-out, or the lock file
// could not be opened. The message begins with a Korean sentence for the user; the lock
// file and the reason follow on their own line.
class LockError : public FileError {
public:
    LockError(const std::string& message, bool timedOut) : FileError(message), timedOut_(timedOut) {}
    bool TimedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

class FileLock {
public:
    enum class Kind { Exclusive, Shared };
    // How a waiting caller passes the time between two tries (a window pumps its events
    // meanwhile); the default sleeps.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    // Takes the lock on `lockFile` (created with `mode` when missing), trying again until
    // `timeout` has passed. `what` says in Korean what the lock protects, for the message
    // (for example "작업 기록 파일"). Throws LockError.
    FileLock(const std::filesystem::path& lockFile, const std::string& what,
             std::chrono::milliseconds timeout, Kind kind = Kind::Exclusive, const Pause& pause = {},
             unsigned mode = 0644);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Gives the lock back before the object ends.
    void Release();

    // The lock file of a file or folder: its path with ".lock" appended.
    static std::filesystem::path Beside(const std::filesystem::path& protectedPath);

private:
    os::File file_;
};

}  // namespace orufax
