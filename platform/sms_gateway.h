#pragma once
// The SMS gateway and the linkage host's reply-number list over the HTTP client.
#include <string>
#include <string_view>
#include <vector>

#include "client/sms/sms_rules.h"
#include "platform/http_client.h"

namespace orufax::net {

// Posts the upload's parts, in their order, as one multipart/form-data request to the
// gateway at `authority` and returns the answer body. The boundary is libcurl's: random,
// so no content can be made to hold it. Throws NetError (its text never carries a form
// value or the password).
std::string PostSmsUpload(HttpClient& http, std::string_view authority,
                          const std::vector<sms::UploadPart>& parts);

// Posts the reply-number list request ("UserID" = `smsId`, "Action" = "ORU") to the
// linkage host at `authority` and reads its answer. Throws NetError.
sms::CallbackAnswer FetchCallbackNumbers(HttpClient& http, std::string_view authority,
                                         std::string_view smsId);

}  // namespace orufax::net
