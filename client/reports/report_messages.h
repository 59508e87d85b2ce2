#pragma once
// Message boxes of the report window, with their exact texts (UTF-8).
#include <string>

#include "client/core/dialogs.h"

namespace orufax::reports::msg {

inline MessageBox ConnectFailed() {
    return {"접속오류", "서버에 접속하지 못하였습니다.", MsgIcon::None, MsgButtons::Ok};
}
inline MessageBox ConfirmResend() {
    return {"재전송 확인", "선택된 전송건을 실패된 곳만 재전송합니다.\r\n\r\n재전송 하시겠습니까?",
            MsgIcon::Question, MsgButtons::OkCancel};
}
inline MessageBox NotLoggedIn() {
    return {"로그인 오류", "로그인하지 못하였습니다.", MsgIcon::None, MsgButtons::Ok};
}
inline MessageBox AlreadyResent() {
    return {"재전송 오류", "이미 재전송을 하셨습니다.", MsgIcon::Information, MsgButtons::Ok};
}
inline MessageBox ResendLimit() {
    return {"재전송 오류", "재전송은 1회만 가능합니다.", MsgIcon::Information, MsgButtons::Ok};
}
inline MessageBox ResendAccepted(const std::string& newJob) {
    return {"재전송 접수", "재전송 요청이 정상적으로 접수되었습니다.\r\n\r\n접수번호 : " + newJob,
            MsgIcon::None, MsgButtons::Ok};
}
inline MessageBox ResendFailed() {
    return {"재전송 접수실패",
            "재전송 요청이 실패되었습니다.\r\n\r\n자세한 내용은 고객지원부로 연락주시기 바랍니다.",
            MsgIcon::Information, MsgButtons::Ok};
}
// The resend was asked for with no job listed.
inline MessageBox NoJobToResend() {
    return {"재전송 오류", "재전송할 전송건이 없습니다.", MsgIcon::Information, MsgButtons::Ok};
}
// The live report found no usable job number for the submission file (none listed yet,
// or a name the program refuses).
inline MessageBox LiveJobNotFound() {
    return {"실시간 리포트", "전송번호를 찾지 못했습니다.\r\n\r\n잠시 후 다시 조회해 주세요.",
            MsgIcon::Information, MsgButtons::Ok};
}
// The submission host could not be reached for a live report.
inline MessageBox LiveConnectFailed() { return ConnectFailed(); }

// Texts of the loading label (UTF-8).
inline constexpr const char* kLiveChecking = "실시간 리포트를 확인중입니다.";
inline constexpr const char* kConnectingResend = "서버에 연결중입니다.";
inline constexpr const char* kResendRequesting = "재전송을 요청중입니다.";
inline constexpr const char* kResendAnswering = "요청결과를 회신중입니다.";

}  // namespace orufax::reports::msg
