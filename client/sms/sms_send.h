#pragma once
// The upload of one SMS data file, for the SMS page and orufax-cli alike: read the file
// whole before anything is sent, post it with the account and reply number, judge the
// gateway's answer, and delete the file when the settings ask for it. The HTTP client is
// behind SmsGateway.
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sms/sms_rules.h"

namespace orufax::sms {

class SmsGateway {
public:
    virtual ~SmsGateway() = default;
    // Posts the parts, in their order, as one multipart request and returns the answer's
    // body. Throws std::exception (an orufax::Error) naming the host and what failed; its
    // text never carries a form value or the password. Sets no read time-out of its own.
    virtual std::string Upload(const std::vector<UploadPart>& parts) = 0;
};

using Blocking = std::function<void(const std::function<void()>&)>;

struct SmsSendOutcome {
    enum class Result {
        Unreadable,  // the file could not be read (or named): nothing was sent; `readError`
        Declined,    // `beforeUpload` said no: nothing was sent
        Transport,   // no answer (connection, time-out, error status): `failure`
        Refused,     // an answer without the gateway's marker
        Sent,        // the gateway took the batch
    };
    Result result = Result::Unreadable;
    std::string failure;
    std::exception_ptr readError;
    // Sent with `deleteSent`: whether the file is gone, and if not, why.
    bool deleted = false;
    std::string deleteFailure;
};

// Called with the bytes that are about to go, once they are read and before anything is
// sent (the batch's summary is asked about here); false sends nothing.
using BeforeUpload = std::function<bool(std::string_view fileBytes)>;

// `input.fileBytes` is read here from `input.filePath`.
SmsSendOutcome SendSmsFile(SmsGateway& gateway, UploadInput input, bool deleteSent,
                           const Blocking& block = {}, const BeforeUpload& beforeUpload = {});

}  // namespace orufax::sms
