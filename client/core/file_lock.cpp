#include "client/core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace orufax {

namespace {

constexpr std::chrono::milliseconds kRetryEvery{20};

std::string Seconds(std::chrono::milliseconds t) {
    auto s = (t.count() + 999) / 1000;
    return std::to_string(s < 1 ? 1 : s);
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lockFile, const std::string& what,
                   std::chrono::milliseconds timeout, Kind kind, const Pause& pause, unsigned mode) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd_ < 0) {
        const int e = errno;
        throw LockError(what + ": 잠글 수 없습니다.\n(cannot open the lock file " + lockFile.string() + ": " +
                            std::strerror(e) + ")",
                        false);
    }
    const int op = (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (::flock(fd_, op) == 0) return;
        const int e = errno;
        if (e != EWOULDBLOCK && e != EINTR) {
            ::close(fd_);
            fd_ = -1;
            throw LockError(what + ": 잠글 수 없습니다.\n(cannot lock " + lockFile.string() + ": " +
                                std::strerror(e) + ")",
                            false);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::close(fd_);
            fd_ = -1;
            throw LockError(what + ": 다른 프로그램이 " + Seconds(timeout) +
                                "초 넘게 쓰고 있습니다. 잠시 후 다시 해 주십시오.\n(" + lockFile.string() +
                                " is locked by another program)",
                            true);
        }
        auto wait = std::min(kRetryEvery, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        if (pause)
            pause(wait);
        else
            std::this_thread::sleep_for(wait);
    }
}

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void FileLock::Release() {
    // Closing the only descriptor of the open file gives the flock back.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::filesystem::path FileLock::Beside(const std::filesystem::path& protectedPath) {
    std::filesystem::path p = protectedPath;
    p += ".lock";
    return p;
}

}  // namespace orufax
