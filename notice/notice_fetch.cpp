#include "notice/notice_fetch.h"

#include <chrono>

#include "client/core/program_info.h"
#include "platform/http_client.h"
#include "platform/net_error.h"
#include "platform/net_limits.h"

namespace orufax::notice {

std::optional<std::string> FetchDescription(const std::string& url, const ProxyChoice& proxy) {
    if (proxy.kind == ProxyChoice::Kind::Unusable) return std::nullopt;
    try {
        net::HttpClient client;
        client.SetReadTimeout(std::chrono::milliseconds(kReadTimeoutMs));
        // A server that trickles or never ends must not keep Notice (started at every start
        // of OruFax) alive in the background.
        client.SetDeadline(net::limits::kNoticeDeadline);
        client.SetAnswerLimit(net::limits::kNoticeDescriptionLimit);
        client.SetUserAgent(std::string(kUserAgent));
        if (proxy.kind == ProxyChoice::Kind::Proxy) {
            net::HttpProxy p;
            p.host = proxy.host;
            p.port = static_cast<unsigned>(proxy.port);
            p.user = proxy.user;
            p.password = proxy.password;
            client.SetProxy(p);
        }
        net::HttpResponse answer = client.Get(url);
        client.CloseConnection();
        return std::move(answer.body);
    } catch (const net::NetError&) {
        // No connection, a time-out, an answer past its deadline or its size, or an error
        // status: no notice, and nothing to say.
        return std::nullopt;
    }
}

}  // namespace orufax::notice
