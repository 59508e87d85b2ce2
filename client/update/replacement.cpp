#include "client/update/replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "client/update/update_rules.h"

namespace orufax::update {

namespace {

std::string Describe(std::string_view what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Gives `temporary` the name `target` only when no file has that name; the temporary name
// is gone afterwards either way.
int LinkNoReplace(const std::string& temporary, const std::filesystem::path& target) {
    int err = 0;
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        err = errno;
        // A file system without hard links can still rename without replacing.
        if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) {
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
                return 0;
            err = errno;
        }
    }
    ::unlink(temporary.c_str());
    return err;
}

}  // namespace

std::string CopyProgramNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return Describe("cannot read", from, errno);
    struct stat st {};
    if (::fstat(source.get(), &st) != 0) return Describe("cannot read", from, errno);
    if (!S_ISREG(st.st_mode)) return Describe("cannot read", from, EINVAL);

    std::filesystem::path dir = to.parent_path();
    if (dir.empty()) dir = ".";
    std::string pattern = (dir / ("." + to.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Close-on-exec: a program started meanwhile must not hold the file open for writing,
    // or starting the copy would fail with "text file busy".
    Fd out(::mkostemp(name.data(), O_CLOEXEC));
    if (out.get() < 0) return Describe("cannot write", to, errno);
    const std::string temporary(name.data());
    auto fail = [&](std::string_view what, const std::filesystem::path& path, int err) {
        ::close(out.release());
        ::unlink(temporary.c_str());
        return Describe(what, path, err);
    };
    if (::fchmod(out.get(), st.st_mode & 07777) != 0) return fail("cannot write", to, errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail("cannot read", from, errno);
        }
        if (got == 0) break;
        const char* p = buffer.data();
        std::size_t left = static_cast<std::size_t>(got);
        while (left > 0) {
            ssize_t put = ::write(out.get(), p, left);
            if (put < 0) {
                if (errno == EINTR) continue;
                return fail("cannot write", to, errno);
            }
            p += put;
            left -= static_cast<std::size_t>(put);
        }
    }
    if (::fsync(out.get()) != 0) return fail("cannot write", to, errno);
    if (::close(out.release()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return Describe("cannot write", to, err);
    }
    if (int err = LinkNoReplace(temporary, to); err != 0) return Describe("cannot create", to, err);
    // The new name itself is on the disk once the folder is.
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return {};
}

void RunReplacementCheck(const ReplacementHost& host) {
    const std::filesystem::path regular = host.currentDir / RegularProgramName();
    const std::filesystem::path temporary = host.currentDir / TemporaryProgramName();
    std::error_code ec;
    const bool temporaryExists = std::filesystem::exists(temporary, ec);
    switch (DecideReplacement(host.runningProgram.filename().string(), temporaryExists)) {
        case Replacement::InstallSelf:
            host.wait(std::chrono::milliseconds(kReplacementWaitMs));
            std::filesystem::remove(regular, ec);
            // A regular program that could not be removed stays, and is started again.
            (void)CopyProgramNoReplace(temporary, regular);
            (void)host.start(regular, host.currentDir);
            host.requestEnd();
            break;
        case Replacement::RemoveTemporary:
            host.wait(std::chrono::milliseconds(kReplacementWaitMs));
            std::filesystem::remove(temporary, ec);
            break;
        case Replacement::Nothing:
            break;
    }
}

}  // namespace orufax::update
