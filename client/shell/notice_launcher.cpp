#include "client/shell/notice_launcher.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// Only async-signal-safe calls between fork and exec: the caller may have other threads.
[[noreturn]] void ExecDetached(const char* path, const char* dir, int errorPipe) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        sigaction(sig, &dfl, nullptr);
    // Descriptors that the caller opened without close-on-exec stay with the caller.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    int err = 0;
    if (::chdir(dir) != 0) {
        err = errno;
    } else {
        char* const argv[] = {const_cast<char*>(path), nullptr};
        ::execve(path, argv, environ);
        err = errno;
    }
    ssize_t ignored = ::write(errorPipe, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

// Starts `path` with no arguments in a new session, as the child of a child that ends at
// once: the grandchild belongs to init, so OruFax neither waits for it nor leaves a
// zombie. Returns the reason when it could not be started.
std::string StartDetached(const std::filesystem::path& path, const std::filesystem::path& dir) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Describe("cannot start", path, errno);
    const std::string file = path.string();
    const std::string folder = dir.string();
    pid_t child = ::fork();
    if (child < 0) {
        int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return Describe("cannot start", path, e);
    }
    if (child == 0) {
        ::close(fds[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) ExecDetached(file.c_str(), folder.c_str(), fds[1]);
        if (grandchild < 0) {
            int err = errno;
            ssize_t ignored = ::write(fds[1], &err, sizeof err);
            (void)ignored;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without data when execve succeeded (close-on-exec), and carries
    // errno when it did not.
    int err = 0;
    ssize_t got;
    do {
        got = ::read(fds[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    if (got == static_cast<ssize_t>(sizeof err)) return Describe("cannot start", path, err);
    return {};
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
    std::string error = WriteExecutable(program, result.path);
    if (!error.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::WriteFailed;
        result.message = std::move(error);
        return result;
    }
    error = StartDetached(result.path, dir);
    if (!error.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::StartFailed;
        result.message = std::move(error);
    }
    return result;
}

}  // namespace orufax
