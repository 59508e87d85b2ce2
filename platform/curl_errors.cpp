/*
 * Turns a failed libcurl result code into a failure kind and the user's sentence. The protocol
 * decides only one code, and the read time-out is used only for the time-out sentence.
 */
#include "platform/curl_errors.h"

namespace orufax::net {

CurlFailure ClassifyCurlCode(CURLcode code, CurlProtocol protocol, std::chrono::milliseconds readTimeout) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            // The sentence names the time-out in milliseconds, for example 3000 for Notice's
            // fetch.
            return {NetErrorKind::Timeout, netmsg::Timeout(readTimeout.count())};
        case CURLE_LOGIN_DENIED:
            return {NetErrorKind::Login, netmsg::kLogin};
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {NetErrorKind::Connect, netmsg::kConnect};
        case CURLE_WEIRD_SERVER_REPLY:
            // For FTP, a reply that is not FTP counts as an unreachable server rather than a
            // server error.
            if (protocol == CurlProtocol::Ftp) return {NetErrorKind::Connect, netmsg::kConnect};
            return {NetErrorKind::Remote, netmsg::kRemote};
        case CURLE_READ_ERROR:
            return {NetErrorKind::LocalFile, netmsg::kLocalFile};
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            // Broken transfers keep kind Remote but set the flag, so the detail can tell them
            // apart from a refusal.
            return {NetErrorKind::Remote, netmsg::kBroken, true};
        default:
            return {NetErrorKind::Remote, netmsg::kRemote};
    }
}

}  // namespace orufax::net
