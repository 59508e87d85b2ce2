/*
 * Runs one upload in a fixed order: read the file and build the parts, let beforeUpload veto, free
 * the read bytes, call the gateway through the optional blocking wrapper, then judge the answer
 * and delete the file only when it was accepted. Each stage that stops early returns an outcome
 * naming it.
 */
#include "client/sms/sms_send.h"

#include <filesystem>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"

namespace orufax::sms {

SmsSendOutcome SendSmsFile(SmsGateway& gateway, UploadInput input, bool deleteSent, const Blocking& block,
                           const BeforeUpload& beforeUpload) {
    using Result = SmsSendOutcome::Result;
    SmsSendOutcome out;
    std::vector<UploadPart> parts;
    try {
        // Read before anything is sent: a file that went away since the check sends no
        // request at all.
        input.fileBytes = ReadFileBytes(input.filePath);
        parts = BuildUploadParts(input);
    } catch (const Error&) {
        out.result = Result::Unreadable;
        out.readError = std::current_exception();
        return out;
    }
    if (beforeUpload && !beforeUpload(input.fileBytes)) {
        out.result = Result::Declined;
        return out;
    }
    // The parts hold their own copy of the bytes, so the read buffer is released before the
    // possibly long upload.
    input.fileBytes.clear();
    input.fileBytes.shrink_to_fit();

    std::string answer;
    try {
        auto call = [&] { answer = gateway.Upload(parts); };
        if (block)
            block(call);
        else
            call();
    } catch (const Error& e) {
        out.result = Result::Transport;
        out.failure = e.what();
        return out;
    }
    if (!UploadAccepted(answer)) {
        out.result = Result::Refused;
        return out;
    }
    out.result = Result::Sent;
    if (deleteSent) {
        std::error_code ec;
        // The error_code form does not throw, and remove returns false without an error when the
        // file is already gone, so deleted can be false while deleteFailure stays empty.
        out.deleted = std::filesystem::remove(input.filePath, ec);
        if (ec) out.deleteFailure = ec.message();
    }
    return out;
}

}  // namespace orufax::sms
