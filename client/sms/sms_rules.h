#pragma once
// The rules of SMS sending and reply numbers, without windows: the check of an SMS data
// file and its preview, the upload request's parts and the gateway's verdict, the report
// and login-check addresses, the telephone-number display, the reply-number list answer
// and the daily activity log. Data texts are CP949 bytes; message texts are UTF-8.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/dialogs.h"

namespace orufax::sms {

// ---- the SMS data file ----

// The pieces of one line, split at tabs: empty runs are no pieces; a quote (' or ")
// opens a stretch that runs to the same quote or to the end of the line, tabs inside it
// belong to the piece, and the quotes stay in it.
std::vector<std::string_view> SmsPieces(std::string_view line);

struct SmsFileCheck {
    // False when a line had other than three pieces.
    bool fit = true;
    // The previewed lines, unchanged, each followed by "\n" (CP949 bytes).
    std::string preview;
    std::size_t previewLines = 0;
    // The 1-based number of the first line that made the file unfit, 0 when fit.
    std::size_t firstUnfitLine = 0;
};

// Checks the whole file (lines end at CR LF, LF or CR; a break at the very end starts no
// further line). A line of three pieces goes into the preview when its second piece has
// at least 10 bytes; a shorter one is left out silently.
// The preview is kept only when the file is fit.
SmsFileCheck CheckSmsFile(std::string_view bytes);
// The same check, building the preview in the file's own buffer (a large file is not
// copied a second time).
SmsFileCheck CheckSmsFileInPlace(std::string&& bytes);

// ---- the upload ----

inline constexpr std::string_view kUploadPath = "/Linkage/SMS/Send_SMS_DataFile.php";
inline constexpr std::string_view kReportPath = "/Linkage/SMS/Report_DLL.php";
inline constexpr std::string_view kLoginCheckPath = "/Web/Login_Check.php";
inline constexpr std::string_view kCallbackListPath = "/Linkage/LumoFax/Report_Fax_Block.php";
// The gateway's answer holds this text when it took the batch.
inline constexpr std::string_view kAcceptedMarker = "QorMobile:9";
// The data file part's content type, spelt as the gateway reads it.
inline constexpr std::string_view kDataFileType = "text/plan";

// One part of the multipart upload, in the order it is sent.
struct UploadPart {
    std::string name;
    std::string value;                    // CP949 bytes
    std::optional<std::string> filename;  // CP949 bytes; only the data file has one
    std::optional<std::string> contentType;
};

struct UploadInput {
    std::string userId;     // Settings.ID (CP949)
    std::string userPw;     // Settings.PW
    std::string callBack;   // the reply-number field as shown, dashes included (CP949)
    std::string filePath;   // the chosen path as shown (UTF-8, the platform's form)
    std::string fileBytes;  // the file's bytes, read just before the upload
    std::chrono::year_month_day today;
};

// The six parts: UserID, UserPW, CallBack (dashes removed), Subject ("yyyy-mm-dd 문자발송"),
// GroupName (the file name without its folder), DataFile (the bytes; filename = the path
// as shown; type "text/plan"). Throws EncodingError when the path holds a character
// CP949 cannot hold (the message names it).
std::vector<UploadPart> BuildUploadParts(const UploadInput& input);

// The subject of a batch sent on `day` (CP949).
std::string UploadSubject(std::chrono::year_month_day day);
// The reply number as the gateway wants it: every "-" removed.
std::string CallBackDigits(std::string_view shown);
// True when the gateway's answer says it took the batch.
bool UploadAccepted(std::string_view answerBody);
// The reply-number field is long enough to send with (7 bytes or more, dashes counted).
bool CallBackLongEnough(std::string_view shown);

// "http://AUTHORITY/Linkage/SMS/Report_DLL.php?UserID=ID&UserPW=PW", the values as they
// are. It carries the password: never show or log it (net::UrlForMessage cuts it).
std::string SmsReportUrl(std::string_view authority, std::string_view id, std::string_view pw);
// "http://AUTHORITY/Web/Login_Check.php?Login_ID=ID&Login_PW=PW&ORU=ORU". Same warning.
std::string LoginCheckUrl(std::string_view authority, std::string_view smsId, std::string_view smsPw);

// ---- reply numbers ----

// The telephone-number display: digits only, split into groups by length and area code.
std::string FormatPhoneNumber(std::string_view text);

struct CallbackAnswer {
    enum class Kind { Numbers, None, Error };
    Kind kind = Kind::Error;
    // Numbers: the body's lines (blanks and control characters trimmed off the body's
    // ends first; CR, LF or CR LF end a line), as the service wrote them.
    std::vector<std::string> lines;
    // Error: the "ERROR" header's text, empty when there was none.
    std::string error;
};

// Decides by the "RESULT" header: "OK", "NONE", anything else or none.
CallbackAnswer ReadCallbackAnswer(const std::optional<std::string>& result,
                                  const std::optional<std::string>& error, std::string_view body);
// The rows of the reply-number grid for an answer's lines.
std::vector<std::string> CallbackRows(const std::vector<std::string>& lines);

// The log texts of a failed fetch (CP949).
std::string LogTextServiceError(std::string_view errorHeader);  // "Exception1 ==> " + text
std::string LogTextFetchFailed(std::string_view failure);       // "Exception2==> " + text

// ---- the activity log ----

inline constexpr std::string_view kCallbackLogPrefix = "callback";

// "Logs/<prefix>_<YYYYMMDD>.txt" in `programDir`.
std::filesystem::path LogFilePath(const std::filesystem::path& programDir, std::string_view prefix,
                                  std::chrono::year_month_day day);
// Appends "YYYY-MM-DD hh:mm:ss : <text>" CR LF to the day's file for `prefix`, creating
// "Logs" and the file when missing; flushed and closed before it returns. A line break
// inside `text` becomes a blank, so an entry stays one line. Throws FileError.
void WriteLog(const std::filesystem::path& programDir, std::string_view prefix, std::string_view text,
              std::chrono::local_seconds now);
void WriteLog(const std::filesystem::path& programDir, std::string_view prefix, std::string_view text);

// ---- message boxes (UTF-8) ----
namespace msg {
MessageBox UnfitFile();
inline MessageBox NoCallBack() {
    return {"회신번호 없음", "환경설정에서 회신번호를 입력해 주세요.", MsgIcon::Information, MsgButtons::Ok};
}
inline MessageBox NoFile() {
    return {"전송파일 없음", "전송할 파일을 선택해주세요.", MsgIcon::Information, MsgButtons::Ok};
}
inline MessageBox ConfirmSend() {
    return {"전송확인", "문자 메세지를 발송하시겠습니까?", MsgIcon::Question, MsgButtons::OkCancel};
}
inline MessageBox SendFailed() {
    return {"전송오류", "전송중 오류가 발생하였습니다.", MsgIcon::Warning, MsgButtons::Ok};
}
inline MessageBox Sent() { return {"전송성공", "전송되었습니다.", MsgIcon::None, MsgButtons::Ok}; }
// The transport failure's own text, in a plain box before SendFailed.
inline MessageBox FailureText(const std::string& text) {
    return {"OruFax", text, MsgIcon::None, MsgButtons::Ok};
}
inline MessageBox CallbackServiceError() {
    return {"접속 오류", "회신번호 조회 중 오류가 발생하였습니다.", MsgIcon::None, MsgButtons::Ok};
}
inline MessageBox CallbackConnectionError() {
    return {"인터넷 연결 오류", "정보를 읽어오는 중 인터넷 연결에 문제가 발생하였습니다.", MsgIcon::None,
            MsgButtons::Ok};
}
// `number` as shown in the grid (UTF-8).
MessageBox PickCallBack(const std::string& number);
}  // namespace msg

}  // namespace orufax::sms
