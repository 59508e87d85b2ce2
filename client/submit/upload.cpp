#include "client/submit/upload.h"

#include "client/shell/errors.h"
#include "client/shell/textrules.h"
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

UploadOutcome SendOne(FaxUploader& uploader, const std::filesystem::path& converted, int destinations,
                      const std::filesystem::path& registerPath, const UploadHooks& hooks, const Blocking& block) {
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
    try {
        RegisterLine line = SubmissionLine(name, destinations);
        AddRegisterLine(registerPath, line);
        out.lines.push_back(line);
    } catch (const std::exception& e) {
        out.stage = UploadOutcome::Stage::AfterUpload;
        out.failure = e.what();
    }
    QuietDisconnect(uploader, block);
    return out;
}

UploadOutcome SendBatch(FaxUploader& uploader, const std::vector<std::filesystem::path>& converted, int faxFileType,
                        const std::filesystem::path& registerPath, const UploadHooks& hooks, const Blocking& block) {
    UploadOutcome out;
    if (!Connect(uploader, block, hooks, out)) return out;
    SortedLineList list;
    try {
        EnsureRegister(registerPath);
        list = SortedLineList::Load(registerPath);
    } catch (const std::exception& e) {
        // Nothing is sent while the register cannot take the jobs.
        out.stage = UploadOutcome::Stage::NotConnected;
        out.failure = e.what();
        QuietDisconnect(uploader, block);
        return out;
    }
    for (std::size_t i = 0; i < converted.size(); ++i) {
        const auto& file = converted[i];
        std::string name = file.filename().string();
        try {
            int count = CountDestinations(file, faxFileType);
            RegisterLine line = SubmissionLine(name, count);
            std::string text = line.ToText();
            if (hooks.fileStarted) hooks.fileStarted(i);
            block([&] { uploader.Upload(file, name, hooks.progress); });
            out.sent.push_back(name);
            list.Insert(text);
            out.lines.push_back(line);
            DeleteFilesByMask(file.parent_path(), name);
        } catch (const std::exception& e) {
            out.stage = UploadOutcome::Stage::UploadFailed;
            out.failure = name + ": " + e.what();
            break;
        }
    }
    if (out.stage == UploadOutcome::Stage::Done && hooks.uploaded) hooks.uploaded();
    if (!out.lines.empty()) {
        try {
            list.Save(registerPath);
        } catch (const std::exception& e) {
            if (out.stage == UploadOutcome::Stage::Done) out.stage = UploadOutcome::Stage::AfterUpload;
            out.failure += (out.failure.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    QuietDisconnect(uploader, block);
    return out;
}

}  // namespace orufax::submit
