/*
 * Starts a program detached: a double fork with setsid leaves it outside the caller's process
 * tree, and a close-on-exec pipe tells the caller whether chdir and execve succeeded. An empty
 * string means started; otherwise the message names the path and the errno.
 */
#include "client/shell/program_start.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orufax {

namespace {

std::string Describe(const char* what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

// Only async-signal-safe calls between fork and exec: the caller may have other threads.
[[noreturn]] void ExecDetached(const char* path, const char* dir, int errorPipe) {
    sigset_t none;
    sigemptyset(&none);
    // Blocked signals and ignored dispositions survive execve, so both are reset to their defaults
    // for the new program.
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
    // Reached only on failure: the errno goes to the waiting caller, and _exit skips the atexit
    // handlers of the copied process.
    ssize_t ignored = ::write(errorPipe, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

std::string StartProgramDetached(const std::filesystem::path& path, const std::filesystem::path& dir) {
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
        // The middle child exits right after this fork, so the program is reparented and the
        // caller never has to reap it.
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
    // The read blocks until the grandchild's write end closes at exec, giving zero bytes, or until
    // it delivers an errno from chdir, execve or the second fork.
    do {
        got = ::read(fds[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    if (got == static_cast<ssize_t>(sizeof err)) return Describe("cannot start", path, err);
    return {};
}


}  // namespace orufax
