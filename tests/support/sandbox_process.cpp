/*
 * Starts a helper program as a child process with its standard output on a pipe, and blocks until
 * one of its output lines begins with a given word. SandboxProcess builds the sandbox's command
 * line inside a fresh temporary folder and starts it through ReadyProcess. Once the ready line
 * arrives, it loads the key=value lines of the endpoints file, and Value, Host and Port look names
 * up in that map. Stop sends SIGTERM, waits about five seconds, then kills the child's whole
 * process group and closes the pipe. The destructor calls Stop, and so does every failure path of
 * the constructor.
 */
#include "tests/support/sandbox_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orufax::test {

namespace {

// An empty variable counts as unset. With neither variable set, the path falls back to the
// ORUFAX_SOURCE_DIR macro fixed when the tests were built.
std::filesystem::path SandboxProgram() {
    if (const char* env = std::getenv("ORUFAX_SANDBOX"); env && *env) return env;
    if (const char* src = std::getenv("ORUFAX_SOURCE_DIR"); src && *src)
        return std::filesystem::path(src) / "sandbox" / "fax-sandbox";
    return std::filesystem::path(ORUFAX_SOURCE_DIR) / "sandbox" / "fax-sandbox";
}

}  // namespace

ReadyProcess::ReadyProcess(std::vector<std::string> args, std::string_view ready_word, int timeout_seconds) {
    if (args.empty()) throw std::invalid_argument("ReadyProcess needs a program");
    // Built before fork: the child may only call async-signal-safe functions.
    std::vector<char*> argv;
    // The pointers refer to the bytes of `args`, which lives in this frame until execv, so the
    // child never touches freed memory.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // O_CLOEXEC keeps both pipe ends out of the started program. dup2 in the child makes a copy
    // without that flag, so only STDOUT_FILENO stays connected to the pipe after exec.
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // setpgid(0, 0) gives the child its own process group, so Stop's kill(-pid_, SIGKILL) also
    // reaches children it started in that group.
    if (pid_ == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::setpgid(0, 0);
        ::execv(argv[0], argv.data());
        // This is reached only when execv fails. write and _exit are async-signal-safe, and the
        // exit closes the pipe, so the parent reads end of file and throws "ended before it was
        // ready".
        static const char kMessage[] = "cannot start the helper program\n";
        (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    // The parent closed its copy of the write end just above. Without that, read would never
    // return end of file after the child exits.
    stdout_fd_ = pipe_fds[0];

    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    // Each pass rescans every complete line from the start of `out`, and a trailing partial line
    // waits for more bytes. Example: out "boot\nready 1234\n" with ready_word "ready" sets
    // ready_line_ to "ready 1234", without the newline.
    for (;;) {
        std::size_t start = 0;
        for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = out.substr(start, nl - start);
            // rfind(word, 0) == 0 is a prefix test: the word must start the line.
            if (line.rfind(ready_word, 0) == 0) {
                ready_line_ = line;
                return;
            }
        }
        // The remaining time is recomputed on every pass, so interrupted polls and short reads
        // never push the deadline back.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            Stop();
            throw std::runtime_error(args[0] + " did not say \"" + std::string(ready_word) + "\" within " +
                                     std::to_string(timeout_seconds) + " s; output: " + out);
        }
        pollfd pfd{stdout_fd_, POLLIN, 0};
        int rc = ::poll(&pfd, 1, static_cast<int>(left.count()));
        // A poll timeout (rc 0) loops back, finds no time left and throws. A negative rc such as
        // EINTR simply retries.
        if (rc <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(stdout_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file, meaning the child and every holder of its stdout have gone. Any
        // other read error is treated the same way.
        if (n <= 0) {
            Stop();
            throw std::runtime_error(args[0] + " ended before it was ready; output: " + out);
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

ReadyProcess::~ReadyProcess() { Stop(); }

// Calling Stop again does nothing, because pid_ and stdout_fd_ are reset to -1.
void ReadyProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        // The loop polls up to 100 times, 50 ms apart (about 5 s), and waitpid also reaps the
        // child once it has ended.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended = true;
                break;
            }
            ::usleep(50 * 1000);
        }
        // If SIGTERM was ignored, the whole group is killed and the child is reaped with a
        // blocking wait.
        if (!ended) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (stdout_fd_ >= 0) {
        ::close(stdout_fd_);
        stdout_fd_ = -1;
    }
}

// temp_ is declared before state_dir_ and endpoints_file_, so it already exists when they are
// built from it.
SandboxProcess::SandboxProcess(std::vector<std::string> extra_args)
    : state_dir_(temp_ / "state"), endpoints_file_(temp_ / "endpoints") {
    std::vector<std::string> args = {SandboxProgram().string(), "--state", state_dir_.string(),
                                     "--endpoints-file", endpoints_file_.string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // A start failure has already stopped the child inside ReadyProcess. The error is rethrown
    // with the end of sandbox.log attached.
    try {
        process_ = std::make_unique<ReadyProcess>(args, "ready");
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(e.what()) + "\nsandbox log:\n" + LogTail());
    }
    std::ifstream in(endpoints_file_);
    std::string line;
    // Trailing CR is stripped, and blank and '#' lines are skipped. Lines without '=' are ignored,
    // the split is at the first '=', and a repeated key keeps its last value. A missing file
    // leaves the map empty.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto eq = line.find('=');
        if (eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

// process_ is declared last, so it is destroyed first: the sandbox stops before temp_ deletes its
// folder.
SandboxProcess::~SandboxProcess() = default;

const std::string& SandboxProcess::Value(std::string_view name) const {
    auto it = values_.find(name);
    if (it == values_.end())
        throw std::out_of_range("the sandbox's endpoints file has no " + std::string(name));
    return it->second;
}

std::string SandboxProcess::Host(std::string_view name) const {
    const std::string& value = Value(name);
    return value.substr(0, value.rfind(':'));
}

unsigned SandboxProcess::Port(std::string_view name) const {
    const std::string& value = Value(name);
    return static_cast<unsigned>(std::stoul(value.substr(value.rfind(':') + 1)));
}

// A missing log yields an empty string. A 10000-byte log with the default returns its last 4000
// bytes.
std::string SandboxProcess::LogTail(std::size_t bytes) const {
    std::ifstream in(state_dir_ / "sandbox.log", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

}  // namespace orufax::test
