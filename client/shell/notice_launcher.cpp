#include "client/shell/notice_launcher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/os/file.h"
#include "client/os/process.h"

namespace orufax {

namespace {

// Writes the whole program to a new temporary file beside `target` and renames it over
// `target`. A running Notice keeps its old, now nameless file; the rename never touches
// it, where writing into the old file would fail with "text file busy".
std::string WriteExecutable(std::string_view program, const std::filesystem::path& target) {
    try {
        TemporaryFile file = TemporaryFile::Beside(target, {.mode = 0755, .exactMode = true});
        file.Write(program);
        file.RenameTo(target);
    } catch (const FileError& e) {
        return e.what();
    }
    return {};
}

// True when `target` already is what WriteExecutable() would make of `program`: a
// regular file (not a link), mode 0755, holding exactly these bytes. Rewriting and
// flushing the same bytes at every start would cost the start more than anything else
// it does; a file that differs in any way is still replaced whole.
bool AlreadyWritten(std::string_view program, const std::filesystem::path& target) {
    std::error_code ec;
    os::File file = os::File::Open(target, {.noFollow = true}, ec);
    if (ec) return false;
    const os::FileInfo info = file.Info(ec);
    // Where the system has no permission bits, a program file is a program by its name.
    bool same = !ec && info.kind == os::FileInfo::Kind::Regular && (!info.mode || *info.mode == 0755) &&
                info.size == program.size();
    std::vector<char> buffer(same ? 64 * 1024 : 0);
    std::size_t at = 0;
    while (same && at < program.size()) {
        const std::size_t got = file.Read(buffer.data(), std::min(buffer.size(), program.size() - at), ec);
        if (ec || got == 0 || std::memcmp(buffer.data(), program.data() + at, got) != 0) {
            same = false;
            break;
        }
        at += got;
    }
    return same;
}

}  // namespace

namespace {

// The write half: the file in place (or already there) and `result.path` set; outcome
// Started means ready to start.
NoticeLaunchResult WriteNotice(std::string_view program, const std::filesystem::path& folder,
                               std::filesystem::path& dir) {
    NoticeLaunchResult result;
    std::error_code ec;
    dir = std::filesystem::absolute(folder, ec);
    if (ec) dir = folder;
    result.path = dir / kNoticeProgramName;
    if (program.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::WriteFailed;
        result.message =
            "cannot write " + result.path.string() + ": this OruFax was built without the Notice program";
        return result;
    }
    std::string error =
        AlreadyWritten(program, result.path) ? std::string() : WriteExecutable(program, result.path);
    if (!error.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::WriteFailed;
        result.message = std::move(error);
    }
    return result;
}

}  // namespace

NoticeLaunchResult WriteAndStartNotice(std::string_view program, const std::filesystem::path& folder) {
    std::filesystem::path dir;
    NoticeLaunchResult result = WriteNotice(program, folder, dir);
    if (!result.ok()) return result;
    std::string error = os::StartProgramDetached(result.path, dir);
    if (!error.empty()) {
        result.outcome = NoticeLaunchResult::Outcome::StartFailed;
        result.message = std::move(error);
    }
    return result;
}

void StartGate::Open() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    opened_.notify_all();
}

void StartGate::Wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, stop, [this] { return open_; });
}

NoticeLaunchResult WriteAndStartNoticeAside(std::string_view program, const std::filesystem::path& folder,
                                            std::jthread& starter, StartGate* gate) {
    std::filesystem::path dir;
    NoticeLaunchResult result = WriteNotice(program, folder, dir);
    if (!result.ok()) return result;
    // The environment as it is now, owned by the thread.
    starter = std::jthread(
        [path = result.path, dir, environment = os::CurrentEnvironment(), gate](std::stop_token stop) {
            if (gate) gate->Wait(stop);
            // A Notice that would not start is nobody's concern (see StartFailed).
            (void)os::StartProgramDetachedWithEnvironment(path, dir, environment);
        });
    return result;
}

}  // namespace orufax
