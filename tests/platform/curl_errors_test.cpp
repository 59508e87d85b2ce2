// The mapping of libcurl's result codes to our failures, shared by the FTP client, the HTTP
// client and the installer download: the kind a caller acts on and the sentence the user
// reads, written out here.
#include "platform/curl_errors.h"

#include <gtest/gtest.h>

using namespace orufax::net;

namespace {

struct Case {
    CURLcode code;
    CurlProtocol protocol;
    NetErrorKind kind;
    const char* summary;
    bool broken;
};

constexpr const char* kConnect = "서버에 연결하지 못했습니다.";
constexpr const char* kLogin = "서버가 사용자ID 또는 비밀번호를 받아들이지 않았습니다.";
constexpr const char* kBroken = "전송 중에 서버와의 연결이 끊어졌습니다.";
constexpr const char* kRemote = "서버가 요청을 처리하지 못했습니다.";
constexpr const char* kLocal = "파일을 읽거나 쓰지 못했습니다.";
constexpr const char* kTimeout = "서버에서 15000 ms 동안 응답이 없어 중단했습니다.";

const Case kCases[] = {
    {CURLE_OPERATION_TIMEDOUT, CurlProtocol::Ftp, NetErrorKind::Timeout, kTimeout, false},
    {CURLE_OPERATION_TIMEDOUT, CurlProtocol::Http, NetErrorKind::Timeout, kTimeout, false},
    {CURLE_FTP_ACCEPT_TIMEOUT, CurlProtocol::Ftp, NetErrorKind::Timeout, kTimeout, false},
    {CURLE_LOGIN_DENIED, CurlProtocol::Ftp, NetErrorKind::Login, kLogin, false},
    {CURLE_COULDNT_CONNECT, CurlProtocol::Ftp, NetErrorKind::Connect, kConnect, false},
    {CURLE_COULDNT_CONNECT, CurlProtocol::Http, NetErrorKind::Connect, kConnect, false},
    {CURLE_COULDNT_RESOLVE_HOST, CurlProtocol::Http, NetErrorKind::Connect, kConnect, false},
    {CURLE_COULDNT_RESOLVE_PROXY, CurlProtocol::Http, NetErrorKind::Connect, kConnect, false},
    // A host that does not answer as an FTP server cannot be reached as one; an HTTP
    // server that answers nonsense failed the request.
    {CURLE_WEIRD_SERVER_REPLY, CurlProtocol::Ftp, NetErrorKind::Connect, kConnect, false},
    {CURLE_WEIRD_SERVER_REPLY, CurlProtocol::Http, NetErrorKind::Remote, kRemote, false},
    {CURLE_READ_ERROR, CurlProtocol::Http, NetErrorKind::LocalFile, kLocal, false},
    {CURLE_PARTIAL_FILE, CurlProtocol::Ftp, NetErrorKind::Remote, kBroken, true},
    {CURLE_RECV_ERROR, CurlProtocol::Http, NetErrorKind::Remote, kBroken, true},
    {CURLE_SEND_ERROR, CurlProtocol::Ftp, NetErrorKind::Remote, kBroken, true},
    {CURLE_GOT_NOTHING, CurlProtocol::Http, NetErrorKind::Remote, kBroken, true},
    {CURLE_REMOTE_FILE_NOT_FOUND, CurlProtocol::Ftp, NetErrorKind::Remote, kRemote, false},
    {CURLE_UPLOAD_FAILED, CurlProtocol::Ftp, NetErrorKind::Remote, kRemote, false},
    {CURLE_REMOTE_ACCESS_DENIED, CurlProtocol::Ftp, NetErrorKind::Remote, kRemote, false},
};

}  // namespace

TEST(CurlErrors, EachCodeMapsToItsKindAndSentence) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(curl_easy_strerror(c.code)) +
                     (c.protocol == CurlProtocol::Ftp ? " (FTP)" : " (HTTP)"));
        const CurlFailure f = ClassifyCurlCode(c.code, c.protocol, std::chrono::milliseconds(15000));
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.summary, c.summary);
        EXPECT_EQ(f.broken, c.broken);
    }
}

TEST(CurlErrors, OnlyTwoHundredsAreHttpSuccess) {
    for (long status : {200L, 204L, 299L}) EXPECT_TRUE(HttpStatusOk(status)) << status;
    for (long status : {0L, 199L, 301L, 302L, 404L, 407L, 500L}) EXPECT_FALSE(HttpStatusOk(status)) << status;
}
