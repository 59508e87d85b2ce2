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

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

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

}  // namespace

std::string InstallProgramCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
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
    // One step from the old program to the whole new one: a run that is cut off before it
    // leaves the old program, never none. A folder under the regular name is not replaced.
    if (::rename(temporary.c_str(), to.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        return Describe("cannot replace", to, err);
    }
    // The new name itself is on the disk once the folder is.
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return {};
}

std::optional<std::filesystem::path> FindTemporaryProgram(const std::filesystem::path& currentDir,
                                                          const std::string& runningName) {
    std::error_code ec;
    const std::string wanted = TemporaryProgramName();
    // The running file's own spelling first: that is the file that was started.
    for (const std::string& name : {runningName, wanted}) {
        if (name.empty() || AsciiLower(name) != AsciiLower(wanted)) continue;
        if (std::filesystem::is_regular_file(currentDir / name, ec)) return currentDir / name;
    }
    for (std::filesystem::directory_iterator it(currentDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (AsciiLower(name) == AsciiLower(wanted) && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

void RunReplacementCheck(const ReplacementHost& host) {
    const std::filesystem::path regular = host.currentDir / RegularProgramName();
    const auto temporary = FindTemporaryProgram(host.currentDir, host.runningProgram.filename().string());
    switch (DecideReplacement(host.runningProgram.filename().string(), temporary.has_value())) {
        case Replacement::InstallSelf:
            host.wait(std::chrono::milliseconds(kReplacementWaitMs));
            // The old program is replaced only by a complete copy; without one it stays,
            // and is started again.
            if (temporary) (void)InstallProgramCopy(*temporary, regular);
            (void)host.start(regular, host.currentDir);
            host.requestEnd();
            break;
        case Replacement::RemoveTemporary: {
            host.wait(std::chrono::milliseconds(kReplacementWaitMs));
            std::error_code ec;
            std::filesystem::remove(*temporary, ec);
            break;
        }
        case Replacement::Nothing:
            break;
    }
}

}  // namespace orufax::update
