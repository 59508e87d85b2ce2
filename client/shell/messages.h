/*
 * Each function returns a ready MessageBox value (title, text, icon and buttons) for a caller to
 * hand to its dialogs. Only the failure boxes take a reason, which is appended to their fixed
 * text.
 */
#pragma once
// Message boxes of the shell and the settings window, with their exact texts.
#include "client/core/dialogs.h"
#include "client/core/settings.h"

namespace orufax::msg {

inline MessageBox FaxAccountMissing() {
    return {"환경설정", "환경설정이 되어있지 않습니다.", MsgIcon::Information, MsgButtons::Ok};
}
inline MessageBox SmsAccountInvalidAtCheck() {
    return {"SMS 환경설정 오류", "SMS 설정을 올바르게 입력해 주세요.", MsgIcon::Information, MsgButtons::Ok};
}
inline MessageBox FaxFormInvalid() {
    return {"Fax 환경설정 오류", "Fax 설정을 올바르게 입력해 주세요.", MsgIcon::Information, MsgButtons::Ok};
}
inline MessageBox SmsFormInvalid() {
    return {"SMS 환경설정 오류", "SMS 설정을 올바르게 입력해 주세요.", MsgIcon::Information, MsgButtons::Ok};
}
inline MessageBox Saved() { return {"환경설정", "저장되었습니다.", MsgIcon::None, MsgButtons::Ok}; }
// The reason follows two CR LF pairs, so it shows as a paragraph of its own below the fixed
// sentence.
inline MessageBox SaveFailed(const std::string& reason) {
    return {"환경설정", "환경설정을 저장하지 못했습니다.\r\n\r\n" + reason, MsgIcon::Warning, MsgButtons::Ok};
}
inline MessageBox StoreUnreadable(const std::string& reason) {
    return {"환경설정", "환경설정 파일을 읽지 못했습니다. 파일은 그대로 두었습니다.\r\n\r\n" + reason,
            MsgIcon::Warning, MsgButtons::Ok};
}
// The field's label is quoted inside the text and the encoding error's reason follows after a
// blank line; the settings window shows this box for the first field that will not convert.
inline MessageBox FieldNotCp949(const std::string& field, const std::string& reason) {
    return {"환경설정", "\"" + field + "\" 항목에 쓸 수 없는 문자가 있습니다.\r\n\r\n" + reason,
            MsgIcon::Information, MsgButtons::Ok};
}

// The about box: eleven lines joined by CR LF.
MessageBox About(const std::string& supportPhone);

}  // namespace orufax::msg
