/*
 * Assembles the about box's text from a fixed table of eleven lines, with CR LF between lines and
 * none before the first.
 */
#include "client/shell/messages.h"

namespace orufax::msg {

MessageBox About(const std::string& supportPhone) {
    const char* lines[] = {
        "",
        "",
        "팩스/SMS 전송 프로그램입니다.",
        "",
        nullptr,  // the support line
        "",
        "연락주시기 바랍니다.",
        "",
        "",
        "",
        "고객지원시간 : 09:00 ~ 20:00",
    };
    std::string text;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        if (i > 0) text += "\r\n";
        // The one null entry, the fifth line, becomes the support line carrying the given phone
        // number.
        text += lines[i] ? lines[i] : "궁금한 사항이 솔베인 고객지원부(" + supportPhone + ")로";
    }
    return {"이 프로그램은...", text, MsgIcon::Question, MsgButtons::Ok};
}

}  // namespace orufax::msg
