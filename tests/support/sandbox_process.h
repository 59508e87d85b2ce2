#pragma once
// Starts sandbox/fax-sandbox for a test program and stops it again. One instance per test
// suite is enough (SetUpTestSuite / TearDownTestSuite): starting takes a moment.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace orufax::test {

// A helper program that says on its standard output when it is ready: started in its own
// process group, stopped with SIGTERM (SIGKILL after 5 s) when the object dies.
class ReadyProcess {
public:
    // Starts argv[0] with `argv` and waits until a line of its standard output begins
    // with `ready_word`; that line is ready_line(). Throws std::runtime_error when the
    // program ends first or takes longer than `timeout_seconds`.
    ReadyProcess(std::vector<std::string> argv, std::string_view ready_word, int timeout_seconds = 60);
    ~ReadyProcess();
    ReadyProcess(const ReadyProcess&) = delete;
    ReadyProcess& operator=(const ReadyProcess&) = delete;
    const std::string& ready_line() const { return ready_line_; }
    void Stop();

private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string ready_line_;
};

class SandboxProcess {
public:
    // Runs `$ORUFAX_SANDBOX --state <tmp> --endpoints-file <tmp>/endpoints <extra_args>`
    // (ORUFAX_SANDBOX falls back to the source tree's sandbox/fax-sandbox), waits for its
    // "ready" line and reads the endpoints file. Throws std::runtime_error with the end of
    // the sandbox's log when it does not come up.
    explicit SandboxProcess(std::vector<std::string> extra_args = {});
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    const std::filesystem::path& state_dir() const { return state_dir_; }
    const std::filesystem::path& endpoints_file() const { return endpoints_file_; }
    // A value of the endpoints file, e.g. Value("FaxSubmitHost") == "127.0.0.1:36999".
    // Throws std::out_of_range for a name the file does not hold.
    const std::string& Value(std::string_view name) const;
    std::string Host(std::string_view name) const;
    unsigned Port(std::string_view name) const;
    // The tail of DIR/sandbox.log, for failure messages.
    std::string LogTail(std::size_t bytes = 4000) const;

private:
    TempDir temp_;
    std::filesystem::path state_dir_;
    std::filesystem::path endpoints_file_;
    std::map<std::string, std::string, std::less<>> values_;
    std::unique_ptr<ReadyProcess> process_;
};

}  // namespace orufax::test
