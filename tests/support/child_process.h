#pragma once
// Another program started by a test and ended by it (killed when the test is done with
// it): the operating system's side of what the tests check, not the program's.
#include <filesystem>
#include <string>
#include <vector>

namespace orufax::test {

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Killed at once, as a crash or the task manager ends a program, and waited for.
    void Kill();
    // Waits for the end; its exit code.
    int Wait();

private:
#ifdef _WIN32
    void* process_ = nullptr;
#else
    int pid_ = -1;
#endif
};

// A program built beside the running test program (os_test_helper), with its ".exe" where
// programs have one.
std::filesystem::path ProgramBeside(const std::string& name);

// Waits until `path` exists, at most `seconds`; false when it did not come.
bool WaitForFile(const std::filesystem::path& path, int seconds = 20);

}  // namespace orufax::test
