#pragma once
// Uploading converted submission files to the fax service and registering each job. The
// order of the steps is the same for the windows and orufax-cli; the network client is
// behind FaxUploader, and every blocking call goes through `block`, so that a window can
// keep painting while it waits (the hooks run on the calling thread, between the calls).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/convert/document_form.h"
#include "client/core/file_lock.h"
#include "client/core/job_register.h"
#include "client/submit/duplicate_guard.h"

namespace orufax::submit {

class FaxUploader {
public:
    virtual ~FaxUploader() = default;
    // Each throws std::exception with a message that names the host and what failed.
    virtual void Connect() = 0;
    // `progress` runs on the thread of the transfer: bytes sent so far and the file's size;
    // returning false cancels.
    virtual void Upload(const std::filesystem::path& file, const std::string& remoteName,
                        const std::function<bool(std::uint64_t, std::uint64_t)>& progress) = 0;
    virtual void Disconnect() = 0;
};

using Blocking = std::function<void(const std::function<void()>&)>;
inline void RunDirectly(const std::function<void()>& call) { call(); }

struct UploadHooks {
    std::function<void()> connected;                             // logged in
    std::function<void(std::size_t index)> fileStarted;          // before each upload
    std::function<bool(std::uint64_t, std::uint64_t)> progress;  // transfer thread
    std::function<void()> uploaded;                              // every file is at the service
};

struct UploadOutcome {
    enum class Stage {
        Done,          // uploaded and registered
        NotConnected,  // connection or login failed: nothing sent
        UploadFailed,  // an upload failed: `sent` lists what went through before it
        AfterUpload,   // everything was sent, but a register line could not be stored
    };
    Stage stage = Stage::Done;
    std::string failure;              // what failed, for the message
    std::vector<std::string> sent;    // names of the files that reached the service
    std::vector<RegisterLine> lines;  // the register lines stored
    // Sent, but their register lines were not stored (the register could not be written,
    // or it held an equal line): their files stay where they were, so that the jobs can
    // still be found and recorded. Not empty exactly when some sent file has no line.
    std::vector<std::string> unregistered;
    // The files that reached the service could not be recorded for the duplicate check
    // (why); the send itself is not touched by it.
    std::string recordFailure;
};

// The road conversion -> upload -> register line is taken by one sender of a working
// folder at a time (the window, orufax-cli, another window): two senders would give two
// jobs one submission name, and the service keeps only the later upload.
std::filesystem::path SubmissionLockPath(const std::filesystem::path& workDir);
// Takes that lock, waiting up to `wait` (`pause` passes the time between tries; a window
// pumps its events). Throws LockError with a message for the user.
FileLock LockSubmissions(const std::filesystem::path& workDir, std::chrono::milliseconds wait,
                         const FileLock::Pause& pause = {});
// A send can hold the lock for as long as a slow upload takes.
inline constexpr std::chrono::seconds kSubmissionLockWait{120};

// One converted file with its destination count: connect, upload under its own name,
// record it with `sent` (when given) once it is at the service, add its register line,
// disconnect. The caller deletes the file once it is registered.
UploadOutcome SendOne(FaxUploader& uploader, const std::filesystem::path& converted, int destinations,
                      const std::filesystem::path& registerPath, const UploadHooks& hooks = {},
                      const Blocking& block = RunDirectly, DuplicateGuard* sent = nullptr);

// Several converted files over one connection: connect, check the register, upload each
// file (counting its destinations with `form`'s rule), add their register lines
// in one write, delete each registered file from its folder, disconnect. When an upload
// fails, the files sent before it are still registered, so that no sent job goes
// unrecorded; a sent file whose line could not be stored stays in its folder. The files
// that reached the service are recorded with `sent` (when given) before their lines.
UploadOutcome SendBatch(FaxUploader& uploader, const std::vector<std::filesystem::path>& converted,
                        convert::DocumentForm form, const std::filesystem::path& registerPath,
                        const UploadHooks& hooks = {}, const Blocking& block = RunDirectly,
                        DuplicateGuard* sent = nullptr);

}  // namespace orufax::submit
