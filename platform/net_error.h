#pragma once
// The one error type of the FTP and HTTP clients. Its message is what a person reads: a
// Korean sentence saying what went wrong, then, on a line of its own, the technical detail
// (which host, which file or path, what the server or libcurl said about this failure).
// It never carries a password, a cookie or a URL's query (where the web host's login puts
// the password).
#include <stdexcept>
#include <string>

#include "client/core/errors.h"

namespace orufax::net {

enum class NetErrorKind {
    Connect,     // the host could not be reached (name, refusal, connect time-out)
    Login,       // the server refused the user name or password
    Timeout,     // no data for the read time-out, or the whole transfer past its deadline
    TooLarge,    // the answer is longer than its limit; nothing of it was kept
    Cancelled,   // the progress callback asked to stop
    HttpStatus,  // an answer with a status outside 2xx (redirects included)
    Remote,      // the server refused or broke the operation (missing file, dropped transfer)
    LocalFile,   // a local file could not be read or written
    BadRequest,  // a value that cannot be sent safely (a line break in a name, ...)
};

class NetError : public Error {
public:
    // `summary`: the Korean sentence; `detail`: the technical line (may be empty).
    NetError(NetErrorKind kind, const std::string& summary, const std::string& detail = {},
             long http_status = 0)
        : Error(summary, detail), kind_(kind), http_status_(http_status), summary_(summary) {}
    NetErrorKind kind() const { return kind_; }
    // The HTTP status when kind() is HttpStatus, else 0.
    long http_status() const { return http_status_; }
    // The Korean sentence alone, for a place that has room for one line only.
    const std::string& summary() const { return summary_; }

private:
    NetErrorKind kind_;
    long http_status_;
    std::string summary_;
};

// The Korean sentences of the failures (UTF-8).
namespace netmsg {
inline const char* const kConnect = "서버에 연결하지 못했습니다.";
inline const char* const kLogin = "서버가 사용자ID 또는 비밀번호를 받아들이지 않았습니다.";
inline const char* const kCancelled = "전송을 취소했습니다.";
inline const char* const kBroken = "전송 중에 서버와의 연결이 끊어졌습니다.";
inline const char* const kRemote = "서버가 요청을 처리하지 못했습니다.";
inline const char* const kLocalFile = "파일을 읽거나 쓰지 못했습니다.";
inline const char* const kBadRequest = "서버로 보낼 수 없는 값이 있습니다.";
inline const char* const kBadName = "서버가 보낸 이름은 파일 이름으로 쓸 수 없습니다.";
inline const char* const kNotConnected = "서버에 접속되어 있지 않습니다.";
// "서버에서 N ms 동안 응답이 없어 중단했습니다."
inline std::string Timeout(long long ms) {
    return "서버에서 " + std::to_string(ms) + " ms 동안 응답이 없어 중단했습니다.";
}
// "서버와의 전송이 N초 안에 끝나지 않아 중단했습니다."
inline std::string Deadline(long long ms) {
    return "서버와의 전송이 " + std::to_string((ms + 999) / 1000) + "초 안에 끝나지 않아 중단했습니다.";
}
// "서버가 보낸 응답이 한도(N바이트)보다 커서 받지 않았습니다."
inline std::string TooLarge(unsigned long long limit) {
    return "서버가 보낸 응답이 한도(" + std::to_string(limit) + "바이트)보다 커서 받지 않았습니다.";
}
// "서버가 오류로 응답했습니다 (상태 N)."
inline std::string HttpStatus(long status) {
    return "서버가 오류로 응답했습니다 (상태 " + std::to_string(status) + ").";
}
}  // namespace netmsg

}  // namespace orufax::net
