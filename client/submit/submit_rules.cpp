/*
 * Send-side helpers: counting destinations by a marker, mapping folder-page tabs to sub-folders,
 * listing and deleting files by Windows-style mask, and building message boxes. Folder and pattern
 * text arrive as CP949 and are turned into UTF-8 before they become paths; text that does not
 * decode is used as it stands. The message builders hold no state and return fresh values each
 * call.
 */
#include "client/submit/submit_rules.h"

#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/textrules.h"
#include "client/os/file_mask.h"
#include "client/os/path_text.h"

namespace orufax::submit {

// Lines are counted, not occurrences: a line holding the marker twice counts once. Text form uses
// one marker, every other form the other.
int CountDestinations(const std::filesystem::path& submissionFile, convert::DocumentForm form) {
    const char* marker = form == convert::DocumentForm::Text ? "dacom," : "form_";
    int count = 0;
    for (const auto& line : ReadLineFile(submissionFile))
        if (line.find(marker) != std::string::npos) ++count;
    return count;
}

namespace {
// Falling back to the raw bytes keeps a folder usable when its text is not valid CP949, instead of
// throwing.
std::string ToPath(const std::string& cp949) {
    try {
        return Cp949ToUtf8(cp949);
    } catch (const EncodingError&) {
        return cp949;
    }
}
}  // namespace

std::filesystem::path TabFolder(const std::string& folderCp949, int tab) {
    static const char* const kSub[] = {"판매원표",   "종합정산서", "개인정산서",
                                       "출하장려금", "부가세자료", "거래명세서"};
    std::filesystem::path base = os::PathFromUtf8(ToPath(folderCp949));
    // Tabs 1 to 6 index the sub-folder names from zero, so tab 3 takes the third name; tab 0 or
    // any other value gives the document folder itself.
    if (tab >= 1 && tab <= 6) return base / os::PathFromUtf8(kSub[tab - 1]);
    return base;
}

std::optional<std::vector<std::string>> ListFolder(const std::filesystem::path& folder,
                                                   const std::string& patternCp949) {
    std::error_code ec;
    // An error from is_directory is treated as a missing folder.
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    std::string pattern = ToPath(patternCp949);
    std::vector<std::string> names;
    // The first iteration error ends the loop quietly, and the names gathered so far are still
    // returned.
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = os::Utf8FromPath(it->path().filename());
        // Entries without a dot are skipped even when the mask would match them.
        if (name.find('.') == std::string::npos) continue;
        // Windows masks match without regard to case; so does this one.
        if (!os::MatchesFileMask(pattern, name)) continue;
        names.push_back(name);
    }
    SortedLineList sorted(names);
    return sorted.Lines();
}

// Unlike ListFolder, `mask` is used as given, without CP949 conversion; SendBatch passes a plain
// file name here.
void DeleteFilesByMask(const std::filesystem::path& folder, const std::string& mask) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = os::Utf8FromPath(it->path().filename());
        if (!os::MatchesFileMask(mask, name)) continue;
        std::error_code rm;
        // Only regular files are removed, and a failed removal is ignored through its error code.
        if (it->is_regular_file(rm)) std::filesystem::remove(it->path(), rm);
    }
}

namespace msg {
MessageBox NoSourceFile() {
    return {"전송파일 선택 오류", "전송파일이 존재하지 않습니다.", MsgIcon::Information, MsgButtons::Ok};
}
MessageBox ConfirmSingle(const std::string& typeLabel, int destinations) {
    return {
        "전송확인",
        typeLabel + " 데이터를 전송하시겠습니까?\r\n\r\n 총 수신처 : " + std::to_string(destinations) + " 곳",
        MsgIcon::Question, MsgButtons::OkCancel};
}
MessageBox Sent() { return {"전송 완료", "전송이 완료되었습니다.", MsgIcon::None, MsgButtons::Ok}; }
MessageBox ConnectFailed() {
    return {"접속 에러", "서버에 접속하지 못했습니다.", MsgIcon::Error, MsgButtons::Ok};
}
MessageBox SentButAfterwardsFailed(const std::string& what) {
    return {
        "전송 완료",
        "전송은 완료되었습니다. 다시 보내지 마십시오.\r\n\r\n그 뒤의 처리 중 오류가 있었습니다:\r\n" + what,
        MsgIcon::Warning, MsgButtons::Ok};
}
// The list of files already sent is added, one name per line, only when there is at least one.
MessageBox BatchBrokeOff(const std::vector<std::string>& sentNames, const std::string& what) {
    std::string text = "서버에 접속하지 못했습니다.\r\n\r\n" + what;
    if (!sentNames.empty()) {
        text += "\r\n\r\n이미 전송된 파일 (다시 보내지 마십시오):";
        for (const auto& n : sentNames) text += "\r\n" + n;
    }
    return {"접속 에러", text, MsgIcon::Error, MsgButtons::Ok};
}
MessageBox NoCurrentItem() {
    return {"파일선택 에러", "선택된 파일이 없습니다", MsgIcon::Information, MsgButtons::Ok};
}
MessageBox NothingConverted() {
    return {"파일선택 에러",
            "선택한 데이터가 없습니다.\r\n\r\n## 선택하셨을경우 올바른 데이터인지 확인바랍니다.",
            MsgIcon::Information, MsgButtons::Ok};
}
MessageBox ConfirmBatch() {
    return {"전송확인", "선택한 데이터를 전송하시겠습니까?", MsgIcon::Question, MsgButtons::OkCancel};
}
MessageBox FolderMissing() {
    return {"경로설정오류", "경로가 존재하지 않습니다.", MsgIcon::Information, MsgButtons::Ok};
}
MessageBox NothingToDelete() {
    return {"파일선택 오류", "삭제할 파일을 선택해 주세요.", MsgIcon::Error, MsgButtons::Ok};
}
MessageBox FolderBusy(const std::string& why) {
    return {"전송 대기", "다른 프로그램이 이 작업 폴더에서 전송하고 있어 보내지 못했습니다.\r\n\r\n" + why,
            MsgIcon::Warning, MsgButtons::Ok};
}
}  // namespace msg

}  // namespace orufax::submit
