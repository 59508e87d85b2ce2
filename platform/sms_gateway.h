#pragma once
// The SMS gateway and the linkage host's reply-number list over the HTTP client.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sms/sms_rules.h"
#include "client/sms/sms_send.h"
#include "platform/http_client.h"

namespace orufax::net {

// Posts the upload's parts, in their order, as one multipart/form-data request to the
// gateway at `authority` and returns the answer body. The boundary is libcurl's: random,
// so no content can be made to hold it. Throws NetError (its text never carries a form
// value or the password).
std::string PostSmsUpload(HttpClient& http, std::string_view authority,
                          const std::vector<sms::UploadPart>& parts);

// The gateway for SendSmsFile over an HTTP client (the main window's shared one, or the
// command line's own), with whatever read time-out that client has. The gateway's address
// is looked up at the upload (`authority` may throw; that counts as a failed upload).
class HttpSmsGateway final : public sms::SmsGateway {
public:
    HttpSmsGateway(HttpClient& http, std::function<std::string()> authority)
        : http_(http), authority_(std::move(authority)) {}
    std::string Upload(const std::vector<sms::UploadPart>& parts) override {
        return PostSmsUpload(http_, authority_(), parts);
    }

private:
    HttpClient& http_;
    std::function<std::string()> authority_;
};

// Posts the reply-number list request ("UserID" = `smsId`, "Action" = "ORU") to the
// linkage host at `authority` and reads its answer. Throws NetError.
sms::CallbackAnswer FetchCallbackNumbers(HttpClient& http, std::string_view authority,
                                         std::string_view smsId);

}  // namespace orufax::net
