/*
 * Starts a helper program with arguments, then kills and reaps it, with separate Windows and POSIX
 * bodies. The stored handle or pid is the only state: Wait clears it, so later Kill or Wait calls,
 * and the destructor's Kill, do nothing. ProgramBeside finds helpers built next to the test
 * program, and WaitForFile polls for a file the child is expected to make.
 */
#include "tests/support/child_process.h"

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "client/os/path_text.h"
#include "client/os/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace orufax::test {

#ifdef _WIN32
ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::wstring line = L"\"" + program.native() + L"\"";
    // Each argument goes in double quotes after conversion from UTF-8, and the program path is
    // quoted first.
    for (const std::string& a : arguments) line += L" \"" + os::PathFromUtf8(a).native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &started))
        throw std::runtime_error("cannot start " + program.string());
    ::CloseHandle(started.hThread);
    process_ = started.hProcess;
}

ChildProcess::~ChildProcess() { Kill(); }

void ChildProcess::Kill() {
    if (!process_) return;
    ::TerminateProcess(static_cast<HANDLE>(process_), 137);
    Wait();
}

int ChildProcess::Wait() {
    if (!process_) return -1;
    ::WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
    ::CloseHandle(static_cast<HANDLE>(process_));
    // Clearing the handle makes any later Kill or Wait a no-op, so the destructor after an
    // explicit Wait touches nothing.
    process_ = nullptr;
    return static_cast<int>(code);
}
#else
ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    // argv holds pointers into `all`, which must stay alive until posix_spawn returns; argv[0] is
    // the program path.
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Passing `environ` hands the child the test's current environment, including any variables
    // changed in this scope.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program.string());
    pid_ = pid;
}

ChildProcess::~ChildProcess() { Kill(); }

void ChildProcess::Kill() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    Wait();
}

int ChildProcess::Wait() {
    if (pid_ < 0) return -1;
    int status = 0;
    // Retries when a signal interrupts waitpid, so the child is still reaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A child killed by SIGKILL (9) yields 128 + 9 = 137, the same code the Windows Kill gives.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

std::filesystem::path ProgramBeside(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path self = os::RunningProgram(ec);
    if (ec) throw std::runtime_error("the test program's own file cannot be found: " + ec.message());
    std::filesystem::path program = self.parent_path() / name;
    // The test program's own extension is appended, so the helper name needs none.
    program += self.extension();  // ".exe" on Windows, nothing on POSIX
    return program;
}

// Checks every 10 ms until the deadline; an error from exists counts as "not there yet".
bool WaitForFile(const std::filesystem::path& path, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace orufax::test
