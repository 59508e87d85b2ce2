/*
 * Turns the SMS upload parts into multipart form parts, in order, and posts them to the gateway.
 * It also asks the linkage host for the reply-number list with a form post and hands that answer's
 * RESULT and ERROR headers and its body to ReadCallbackAnswer. Both calls build a plain http URL
 * from `authority` and a fixed path.
 */
#include "platform/sms_gateway.h"

namespace orufax::net {

std::string PostSmsUpload(HttpClient& http, std::string_view authority,
                          const std::vector<sms::UploadPart>& parts) {
    std::vector<MultipartPart> mime;
    mime.reserve(parts.size());
    for (const auto& p : parts) {
        MultipartPart m;
        m.name = p.name;
        m.value = p.value;
        m.filename = p.filename;
        m.content_type = p.contentType;
        mime.push_back(std::move(m));
    }
    const std::string url = "http://" + std::string(authority) + std::string(sms::kUploadPath);
    return http.PostMultipart(url, mime).body;
}

sms::CallbackAnswer FetchCallbackNumbers(HttpClient& http, std::string_view authority,
                                         std::string_view smsId) {
    const std::string url = "http://" + std::string(authority) + std::string(sms::kCallbackListPath);
    HttpResponse r = http.PostForm(url, {{"UserID", std::string(smsId)}, {"Action", "ORU"}});
    return sms::ReadCallbackAnswer(r.Header("RESULT"), r.Header("ERROR"), r.body);
}

}  // namespace orufax::net
