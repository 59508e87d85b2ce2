#include "client/os/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace orufax::os {

namespace {

std::string Describe(const char* what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

// The children below share this process's memory until the program is started (as
// posix_spawn's do): no copy of the page tables of a large program, which would cost a
// start of OruFax more than anything else it does before its window shows. They run on
// stacks of their own, make system calls only, and report through `Launch`.
struct Launch {
    const char* path;
    const char* dir;
    char* const* environment;
    int fd;     // the program file open, or -1 to start `path`
    int error;  // set by the grandchild when it could not start the program
    char* grandchildStack;
};

constexpr std::size_t kStackSize = 64 * 1024;

// Only system calls until the program runs: the caller may have other threads, and the
// memory is the caller's.
[[noreturn]] __attribute__((no_sanitize("address"))) int StartInGrandchild(void* arg) {
    auto* launch = static_cast<Launch*>(arg);
    // Handlers of the caller would run on this shared memory; the program starts with the
    // default actions of the signals that the caller handles or ignores below.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        const bool listed = sig == SIGPIPE || sig == SIGCHLD || sig == SIGINT || sig == SIGQUIT ||
                            sig == SIGTERM || sig == SIGHUP;
        if (listed || (old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL))
            ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Descriptors that the caller opened without close-on-exec stay with the caller.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    int err = 0;
    if (::chdir(launch->dir) != 0) {
        err = errno;
    } else {
        char* const argv[] = {const_cast<char*>(launch->path), nullptr};
        if (launch->fd >= 0) {
            // A script is read by its interpreter through /dev/fd, so the descriptor must
            // outlive the exec.
            ::fcntl(launch->fd, F_SETFD, 0);
            ::syscall(SYS_execveat, launch->fd, "", argv, launch->environment, AT_EMPTY_PATH);
        } else {
            ::execve(launch->path, argv, launch->environment);
        }
        err = errno;
    }
    launch->error = err ? err : ENOEXEC;
    ::_exit(127);
}

// A new session, then the grandchild; this child ends as soon as the grandchild runs the
// program (or gave up), so the program belongs to init, not to the caller.
[[noreturn]] __attribute__((no_sanitize("address"))) int StartInChild(void* arg) {
    auto* launch = static_cast<Launch*>(arg);
    ::setsid();
    if (::clone(StartInGrandchild, launch->grandchildStack + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD,
                launch) < 0)
        launch->error = errno;
    ::_exit(0);
}

std::string Start(int fd, const std::filesystem::path& path, const std::filesystem::path& dir,
                  char* const* environment) {
    const std::string file = path.string();
    const std::string folder = dir.string();
    void* stacks = ::mmap(nullptr, 2 * kStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stacks == MAP_FAILED) return Describe("cannot start", path, errno);
    Launch launch{file.c_str(), folder.c_str(), environment, fd, 0, static_cast<char*>(stacks) + kStackSize};
    // No handler of ours may run in the children: every signal is held until the
    // grandchild has reset them.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    // CLONE_VFORK: back here once the child has ended, that is once the grandchild runs
    // the program or failed to.
    pid_t child = ::clone(StartInChild, static_cast<char*>(stacks) + kStackSize,
                          CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
    int cloneErr = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (child < 0) {
        ::munmap(stacks, 2 * kStackSize);
        return Describe("cannot start", path, cloneErr);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::munmap(stacks, 2 * kStackSize);
    if (launch.error != 0) return Describe("cannot start", path, launch.error);
    return {};
}

}  // namespace

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    return environment;
}

std::string StartProgramDetached(const std::filesystem::path& path, const std::filesystem::path& dir) {
    return Start(-1, path, dir, environ);
}

std::string StartProgramDetachedWithEnvironment(const std::filesystem::path& path,
                                                const std::filesystem::path& dir,
                                                const std::vector<std::string>& environment) {
    std::vector<char*> list;
    list.reserve(environment.size() + 1);
    for (const std::string& e : environment) list.push_back(const_cast<char*>(e.c_str()));
    list.push_back(nullptr);
    return Start(-1, path, dir, list.data());
}

std::string StartOpenProgramDetached(int fd, const std::filesystem::path& program,
                                     const std::filesystem::path& folder) {
    return Start(fd, program, folder, environ);
}

std::filesystem::path RunningProgram(std::error_code& ec) {
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

}  // namespace orufax::os
