#include "client/shell/notice_launcher.h"

#include "client/shell/program_start.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orufax {

namespace {

std::string Describe(const char* what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

// Writes the whole program to a new temporary file beside `target` and renames it over
// `target`. A running Notice keeps its old, now nameless file; the rename never touches
// it, where writing into the old file would fail with "text file busy".
std::string WriteExecutable(std::string_view program, const std::filesystem::path& target) {
    std::filesystem::path dir = target.parent_path();
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // Close-on-exec, so that no program started meanwhile by another thread inherits a
    // writable descriptor of the file, which would make starting it fail.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Describe("cannot write", target, errno);
    const std::string tmp(name.data());
    auto fail = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return Describe(what, target, err);
    };
    if (::fchmod(fd, 0755) != 0) return fail("cannot make executable", errno);
    const char* p = program.data();
    std::size_t left = program.size();
    while (left > 0) {
        ssize_t put = ::write(fd, p, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write", errno);
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    if (::fsync(fd) != 0) return fail("cannot write", errno);
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return Describe("cannot write", target, e);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return Describe("cannot replace", target, e);
    }
    return {};
}

// True when `target` already is what WriteExecutable() would make of `program`: a
// regular file (not a link), mode 0755, holding exactly these bytes. Rewriting and
// flushing the same bytes at every start would cost the start more than anything else
// it does; a file that differs in any way is still replaced whole.
bool AlreadyWritten(std::string_view program, const std::filesystem::path& target) {
    int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0755 &&
                static_cast<std::uint64_t>(st.st_size) == program.size();
    std::vector<char> buffer(same ? 64 * 1024 : 0);
    std::size_t at = 0;
    while (same && at < program.size()) {
        ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), program.size() - at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || std::memcmp(buffer.data(), program.data() + at, static_cast<std::size_t>(got)) != 0) {
            same = false;
            break;
        }
        at += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return same;
}

}  // namespace

NoticeLaunchResult WriteAndStartNotice(std::string_view program, const std::filesystem::path& folder) {
    NoticeLaunchResult result;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(folder, ec);
    if (ec) dir = folder;
    result.path = dir / kNoticeProgramName;
    if (program.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::WriteFailed;
        result.message = "cannot write " + result.path.string() +
                         ": this OruFax was built without the Notice program";
        return result;
    }
    std::string error = AlreadyWritten(program, result.path) ? std::string() : WriteExecutable(program, result.path);
    if (!error.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::WriteFailed;
        result.message = std::move(error);
        return result;
    }
    error = StartProgramDetached(result.path, dir);
    if (!error.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::StartFailed;
        result.message = std::move(error);
    }
    return result;
}

}  // namespace orufax
