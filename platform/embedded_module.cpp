/*
 * Copies a module's bytes into an anonymous memory file and opens it with dlopen through its
 * /proc/self/fd path, so nothing is written to disk; a failure returns nullptr with the reason in
 * `problem`.
 */
#include "platform/embedded_module.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orufax {

void* LoadEmbeddedModule(const char* begin, const char* end, const char* name, std::string& problem) {
    auto failed = [&](const char* what) {
        problem = std::string(what) + ": " + std::strerror(errno);
        return nullptr;
    };
    int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return failed("memfd_create");
    // Loops because write may store fewer bytes than asked; after EINTR the same remaining span is
    // written again.
    for (const char* p = begin; p < end;) {
        const ssize_t put = ::write(fd, p, static_cast<std::size_t>(end - p));
        if (put < 0) {
            if (errno == EINTR) continue;
            failed("write");
            ::close(fd);
            return nullptr;
        }
        p += put;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The loader keeps its own mapping; the descriptor is no longer needed.
    ::close(fd);
    // A dlopen failure is explained by dlerror, not errno.
    if (!module) {
        const char* why = ::dlerror();
        problem = why ? why : "unknown error";
    }
    return module;
}

}  // namespace orufax
