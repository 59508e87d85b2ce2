#include "client/submit/upload.h"

#include <algorithm>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/submit/submit_rules.h"

namespace orufax::submit {

namespace {

void QuietDisconnect(FaxUploader& uploader, const Blocking& block) {
    // The job is at the service or the connection is already broken: a failing QUIT
    // changes nothing for the user.
    try {
        block([&] { uploader.Disconnect(); });
    } catch (const std::exception&) {
    }
}

// Connects and logs in; on failure fills `out` and returns false.
bool Connect(FaxUploader& uploader, const Blocking& block, const UploadHooks& hooks, UploadOutcome& out) {
    try {
        block([&] { uploader.Connect(); });
    } catch (const std::exception& e) {
        out.stage = UploadOutcome::Stage::NotConnected;
        out.failure = e.what();
        QuietDisconnect(uploader, block);
        return false;
    }
    if (hooks.connected) hooks.connected();
    return true;
}

}  // namespace

std::filesystem::path SubmissionLockPath(const std::filesystem::path& workDir) {
    return FileLock::Beside(TempFolder(workDir));
}

FileLock LockSubmissions(const std::filesystem::path& workDir, std::chrono::milliseconds wait,
                         const FileLock::Pause& pause) {
    return FileLock(SubmissionLockPath(workDir), "작업 폴더 " + workDir.string() + " 의 팩스 전송", wait,
                    FileLock::Kind::Exclusive, pause);
}

namespace {

// Adds the lines of the files sent (`lines[i]` belongs to `names[i]`) and sorts the
// files into registered and unregistered; says what went wrong in `out.failure`.
void Register(const std::filesystem::path& registerPath, const std::vector<std::string>& names,
              const std::vector<RegisterLine>& lines, UploadOutcome& out) {
    std::vector<bool> stored;
    std::string problem;
    try {
        stored = AddRegisterLines(registerPath, lines);
    } catch (const std::exception& e) {
        stored.assign(lines.size(), false);
        problem = e.what();
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (stored[i]) {
            out.lines.push_back(lines[i]);
            continue;
        }
        out.unregistered.push_back(names[i]);
        if (problem.empty())
            problem = "the job register " + registerPath.string() + " already holds a line equal to " +
                      lines[i].ToText() + "; it was not added again";
    }
    if (out.unregistered.empty()) return;
    if (out.stage == UploadOutcome::Stage::Done) out.stage = UploadOutcome::Stage::AfterUpload;
    out.failure += (out.failure.empty() ? "" : "; ") + problem;
}

// Files at the service are recorded for the duplicate check. A record that cannot be
// written must not keep the jobs from their register lines: it is told, not thrown.
void RecordSent(DuplicateGuard* sent, const std::vector<std::filesystem::path>& files, UploadOutcome& out) {
    if (!sent || files.empty()) return;
    try {
        sent->RecordSent(files);
    } catch (const std::exception& e) {
        out.recordFailure = e.what();
    }
}

}  // namespace

UploadOutcome SendOne(FaxUploader& uploader, const std::filesystem::path& converted, int destinations,
                      const std::filesystem::path& registerPath, const UploadHooks& hooks,
                      const Blocking& block, DuplicateGuard* sent) {
    UploadOutcome out;
    if (!Connect(uploader, block, hooks, out)) return out;
    std::string name = converted.filename().string();
    try {
        if (hooks.fileStarted) hooks.fileStarted(0);
        block([&] { uploader.Upload(converted, name, hooks.progress); });
    } catch (const std::exception& e) {
        out.stage = UploadOutcome::Stage::UploadFailed;
        out.failure = e.what();
        QuietDisconnect(uploader, block);
        return out;
    }
    out.sent.push_back(name);
    if (hooks.uploaded) hooks.uploaded();
    RecordSent(sent, {converted}, out);
    std::vector<RegisterLine> line;
    try {
        line.push_back(SubmissionLine(name, destinations));
    } catch (const std::exception& e) {
        out.stage = UploadOutcome::Stage::AfterUpload;
        out.failure = e.what();
        out.unregistered.push_back(name);
    }
    if (!line.empty()) Register(registerPath, {name}, line, out);
    QuietDisconnect(uploader, block);
    return out;
}

UploadOutcome SendBatch(FaxUploader& uploader, const std::vector<std::filesystem::path>& converted,
                        convert::DocumentForm form, const std::filesystem::path& registerPath,
                        const UploadHooks& hooks, const Blocking& block, DuplicateGuard* sent) {
    UploadOutcome out;
    if (!Connect(uploader, block, hooks, out)) return out;
    try {
        EnsureRegister(registerPath);
        ReadFileBytes(registerPath);
    } catch (const std::exception& e) {
        // Nothing is sent while the register cannot take the jobs.
        out.stage = UploadOutcome::Stage::NotConnected;
        out.failure = e.what();
        QuietDisconnect(uploader, block);
        return out;
    }
    std::vector<std::string> names;
    std::vector<RegisterLine> lines;
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < converted.size(); ++i) {
        const auto& file = converted[i];
        std::string name = file.filename().string();
        try {
            int count = CountDestinations(file, form);
            RegisterLine line = SubmissionLine(name, count);
            line.ToText();  // a line that could not be stored stops the batch before its upload
            if (hooks.fileStarted) hooks.fileStarted(i);
            block([&] { uploader.Upload(file, name, hooks.progress); });
            out.sent.push_back(name);
            names.push_back(name);
            lines.push_back(line);
            files.push_back(file);
        } catch (const std::exception& e) {
            out.stage = UploadOutcome::Stage::UploadFailed;
            out.failure = name + ": " + e.what();
            break;
        }
    }
    if (out.stage == UploadOutcome::Stage::Done && hooks.uploaded) hooks.uploaded();
    RecordSent(sent, files, out);
    if (!lines.empty()) Register(registerPath, names, lines, out);
    // Only a registered file leaves its folder: the others are the trace of their jobs.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (std::find(out.unregistered.begin(), out.unregistered.end(), names[i]) == out.unregistered.end())
            DeleteFilesByMask(files[i].parent_path(), names[i]);
    QuietDisconnect(uploader, block);
    return out;
}

}  // namespace orufax::submit
