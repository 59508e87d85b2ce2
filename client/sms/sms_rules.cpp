/*
 * Holds the SMS rules that need no window: the tab-separated data file check, the upload's form
 * parts, the report and login-check addresses, reply-number formatting, reading the callback
 * answer, and the dated log files. WalkFile makes one byte walk that both judges every line and
 * hands each previewed line to its caller. CheckSmsFile copies those lines into a new string,
 * while CheckSmsFileInPlace compacts them inside the buffer read from disk. Texts sent or logged
 * are CP949 bytes, and message boxes are only built here, for the caller to show.
 */
#include "client/sms/sms_rules.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/local_clock.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/os/file.h"
#include "client/os/path_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orufax::sms {

namespace {

// The bytes the file check stops at. None of them is ever the trail byte of a CP949
// double-byte character (trail bytes are 0x41 and above), so a byte scan is safe.
inline bool IsSpecial(unsigned char c) {
    return c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'';
}

// The position of the next special byte at or after `from`, or `end`. Most bytes of a
// data file are ordinary: sixteen of them are passed over at once where the processor
// allows it.
inline std::size_t NextSpecial(const char* data, std::size_t from, std::size_t end) {
    std::size_t i = from;
#if defined(__SSE2__)
    // Each of the five special bytes is repeated across all sixteen lanes, so one block is
    // compared against all five at once and the hits are ORed together.
    const __m128i tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'),
                  dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\'');
    while (i + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)),
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq))));
        const int mask = _mm_movemask_epi8(hit);
        // movemask sets bit k for a hit at byte k of the block, and the lowest set bit is the
        // first hit: a mask of 0b100100 gives i + 2.
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    while (i < end && !IsSpecial(static_cast<unsigned char>(data[i]))) ++i;
    return i;
}

// The pieces of one line as [start, end) byte ranges, found by the same walk as the file
// check. `line` holds no line break.
template <typename OnPiece>
void WalkPieces(std::string_view line, OnPiece&& onPiece) {
    const char* d = line.data();
    const std::size_t n = line.size();
    std::size_t start = 0;  // of the current piece
    std::size_t i = 0;
    while (i < n) {
        // Between special bytes nothing changes the piece, so the walk jumps straight to the next
        // one; when none is left, the rest of the line is the last piece.
        i = NextSpecial(d, i, n);
        if (i >= n) break;
        const char c = d[i];
        if (c == '\t') {
            // Empty pieces are dropped: "a\t\tb" yields "a" and "b", two pieces, not three.
            if (i > start) onPiece(start, i);
            start = ++i;
        } else if (c == '"' || c == '\'') {
            // Inside quotes a tab does not split. The stretch runs to the same quote character, or
            // to the line's end when it is never closed, so "a\t'x\ty" yields "a" and "'x\ty".
            const void* close = std::memchr(d + i + 1, c, n - i - 1);
            i = close ? static_cast<std::size_t>(static_cast<const char*>(close) - d) + 1 : n;
        } else {
            ++i;  // a lone CR or LF cannot be here; taken as an ordinary byte
        }
    }
    // The last piece needs no tab after it; a trailing tab leaves start at n and adds nothing.
    if (n > start) onPiece(start, n);
}

std::string Two(unsigned v) {
    char b[3];
    // v % 100 keeps the output to two digits, so the three-byte buffer always holds it with its
    // NUL.
    std::snprintf(b, sizeof b, "%02u", v % 100);
    return b;
}

std::string DateText(std::chrono::year_month_day d, const char* sep) {
    char b[16];
    // The year is padded to four digits and the month and day to two, joined by sep. An empty sep
    // gives the eight digits of a log file name, and "-" gives the dashed form used in subjects
    // and log entries.
    std::snprintf(b, sizeof b, "%04d%s%02u%s%02u", static_cast<int>(d.year()), sep,
                  static_cast<unsigned>(d.month()), sep, static_cast<unsigned>(d.day()));
    return b;
}

// Trims codes 0..32 from both ends (blanks and control characters, NUL included).
std::string_view TrimControls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string_view> SmsPieces(std::string_view line) {
    std::vector<std::string_view> pieces;
    // The views point into line's storage, so they are valid only as long as it is.
    WalkPieces(line, [&](std::size_t a, std::size_t b) { pieces.push_back(line.substr(a, b - a)); });
    return pieces;
}

namespace {

// The one walk of the file check. `emit(start, end)` receives each previewed line's byte
// range, in order.
template <typename Emit>
SmsFileCheck WalkFile(const char* d, std::size_t n, Emit&& emit) {
    SmsFileCheck out;
    std::size_t lineNo = 0;
    std::size_t lineStart = 0;
    std::size_t i = 0;
    // State of the line being read.
    std::size_t pieceStart = 0;
    int pieces = 0;
    std::size_t secondLength = 0;
    // Only non-empty pieces count, as in WalkPieces, and only the second one's length is kept: the
    // second column, which holds the phone number in UnfitFile's example.
    auto endPiece = [&](std::size_t end) {
        if (end > pieceStart) {
            if (++pieces == 2) secondLength = end - pieceStart;
        }
    };
    auto endLine = [&](std::size_t end) {
        ++lineNo;
        endPiece(end);
        // A line fits only with exactly three non-empty pieces. It is previewed only when its
        // second piece also has at least 10 bytes, so "a\t010-123\tb" fits but is left out of the
        // preview.
        if (pieces == 3) {
            if (secondLength >= 10) {
                emit(lineStart, end);
                ++out.previewLines;
            }
        } else if (out.fit) {
            out.fit = false;
            out.firstUnfitLine = lineNo;
        }
        pieces = 0;
        secondLength = 0;
    };
    while (i < n) {
        i = NextSpecial(d, i, n);
        if (i >= n) break;
        const char c = d[i];
        if (c == '\t') {
            endPiece(i);
            pieceStart = ++i;
        } else if (c == '"' || c == '\'') {
            // The quoted stretch ends at the same quote or with the line.
            std::size_t j = i + 1;
            // Unlike WalkPieces, a quote here cannot span a line break: the search also stops at
            // CR or LF, so an unclosed quote ends with its line.
            for (;;) {
                j = NextSpecial(d, j, n);
                if (j >= n || d[j] == c || d[j] == '\r' || d[j] == '\n') break;
                ++j;
            }
            // Moves past a found closing quote; otherwise i stays on the break (or n), so the
            // branch below ends the line.
            i = (j < n && d[j] == c) ? j + 1 : j;
        } else {  // a line break
            endLine(i);
            // CRLF counts as one break and a lone CR or LF as one too, so "\r\r" makes an empty
            // line, which has no pieces and is unfit.
            i += (c == '\r' && i + 1 < n && d[i + 1] == '\n') ? 2 : 1;
            // pieceStart moves with the line, so the next line's first piece starts after the
            // break.
            lineStart = pieceStart = i;
        }
    }
    // A last line without a break is ended here. After a final break lineStart equals n, so no
    // empty line is added.
    if (lineStart < n) endLine(n);
    return out;
}

}  // namespace

SmsFileCheck CheckSmsFile(std::string_view bytes) {
    std::string preview;
    // The extra byte is for the '\n' that a last line without a break receives.
    preview.reserve(bytes.size() + 1);
    SmsFileCheck out = WalkFile(bytes.data(), bytes.size(), [&](std::size_t a, std::size_t b) {
        preview.append(bytes.data() + a, b - a);
        preview += '\n';
    });
    // An unfit file gets no preview, even though the fitting lines around the bad one were
    // appended.
    if (out.fit) out.preview = std::move(preview);
    return out;
}

SmsFileCheck CheckSmsFileInPlace(std::string&& bytes) {
    // The preview is the file's lines with their breaks made "\n": never longer than what
    // was read up to there, so it is built in the file's own buffer, which is warm.
    char* d = bytes.data();
    const std::size_t n = bytes.size();
    // w is the write position. Each kept line moves left to w, which never passes the line's own
    // start, because every earlier line took at most its own bytes plus one break byte.
    std::size_t w = 0;
    bool lastUnended = false;
    SmsFileCheck out = WalkFile(d, n, [&](std::size_t a, std::size_t b) {
        if (w != a) std::memmove(d + w, d + a, b - a);
        w += b - a;
        // The '\n' goes on a byte at w that the walk has already passed. Only a last line ending
        // at n, with every line before it kept, leaves no room. For example, "x\t0101234567\ty"
        // (14 bytes, no break) brings w to 14 = n, so the break is appended after the walk.
        if (w < n)
            d[w] = '\n';
        else
            lastUnended = true;  // the last line, without a break of its own
        ++w;
    });
    // The buffer of an unfit file may already be partly compacted; it is dropped, and no preview
    // is returned.
    if (!out.fit) return out;
    if (lastUnended) {
        bytes.push_back('\n');
    }
    // Cuts off what is left of the file after the last kept line; after the extra '\n' is pushed,
    // w already equals the new size.
    bytes.resize(w);
    out.preview = std::move(bytes);
    return out;
}

std::string UploadSubject(std::chrono::year_month_day day) {
    // The dashed date followed by the fixed Korean suffix in CP949, used as the Subject part.
    return DateText(day, "-") + Utf8ToCp949(" 문자발송");
}

std::string CallBackDigits(std::string_view shown) {
    std::string out;
    out.reserve(shown.size());
    // Only dashes are removed and any other character stays, so "010-1234-5678" becomes
    // "01012345678".
    for (char c : shown)
        if (c != '-') out += c;
    return out;
}

bool UploadAccepted(std::string_view answerBody) {
    // A match anywhere in the answer body counts as accepted.
    return answerBody.find(kAcceptedMarker) != std::string_view::npos;
}

// The length is counted in bytes with dashes included, so a dashed number passes with fewer than
// seven digits.
bool CallBackLongEnough(std::string_view shown) { return shown.size() >= 7; }

std::vector<UploadPart> BuildUploadParts(const UploadInput& in) {
    const std::filesystem::path path = os::PathFromUtf8(in.filePath);
    std::string shownPath;
    std::string fileName;
    // Both names must convert to CP949. A character it cannot hold stops the upload with a message
    // naming the path, before any part is built.
    try {
        shownPath = Utf8ToCp949(in.filePath);
        fileName = Utf8ToCp949(os::Utf8FromPath(path.filename()));
    } catch (const EncodingError& e) {
        throw EncodingError("전송파일의 이름에 보낼 수 없는 문자가 있습니다: " + in.filePath + "\n" +
                            e.what());
    }
    std::vector<UploadPart> parts;
    parts.push_back({"UserID", in.userId, std::nullopt, std::nullopt});
    parts.push_back({"UserPW", in.userPw, std::nullopt, std::nullopt});
    // The reply number is sent without dashes.
    parts.push_back({"CallBack", CallBackDigits(in.callBack), std::nullopt, std::nullopt});
    parts.push_back({"Subject", UploadSubject(in.today), std::nullopt, std::nullopt});
    parts.push_back({"GroupName", fileName, std::nullopt, std::nullopt});
    // Only the data part carries a file name and a type. Its file name is the whole chosen path in
    // CP949, while GroupName holds only the last component.
    parts.push_back({"DataFile", in.fileBytes, shownPath, std::string(kDataFileType)});
    return parts;
}

std::string SmsReportUrl(std::string_view authority, std::string_view id, std::string_view pw) {
    std::string url = "http://";
    // The values are appended as given, without escaping, to a plain HTTP address.
    url.append(authority).append(kReportPath).append("?UserID=").append(id).append("&UserPW=").append(pw);
    return url;
}

std::string LoginCheckUrl(std::string_view authority, std::string_view smsId, std::string_view smsPw) {
    std::string url = "http://";
    url.append(authority)
        .append(kLoginCheckPath)
        .append("?Login_ID=")
        .append(smsId)
        .append("&Login_PW=")
        .append(smsPw)
        .append("&ORU=ORU");
    return url;
}

namespace {
// Last four digits, up to four before them, the rest as the head: "head-middle-last".
std::string LocalForm(std::string_view r) {
    // Works from the right: "1234567" gives last "4567", middle "123" and an empty head, so
    // "-123-4567"; the leading dash joins it to the prefix in FormatPhoneNumber.
    const std::size_t lastLen = std::min<std::size_t>(4, r.size());
    const std::string_view last = r.substr(r.size() - lastLen);
    const std::string_view before = r.substr(0, r.size() - lastLen);
    const std::size_t midLen = std::min<std::size_t>(4, before.size());
    const std::string_view middle = before.substr(before.size() - midLen);
    const std::string_view head = before.substr(0, before.size() - midLen);
    std::string out(head);
    out += '-';
    out.append(middle);
    out += '-';
    out.append(last);
    return out;
}
}  // namespace

std::string FormatPhoneNumber(std::string_view text) {
    const std::string d = DigitsOnly(text);
    const std::size_t n = d.size();
    // Seven digits or fewer stay bare, and an empty line gives an empty row.
    if (n <= 7) return d;
    // Eight digits split four and four: "15881234" becomes "1588-1234".
    if (n == 8) return d.substr(0, 4) + "-" + d.substr(4);
    if (n <= 11) {
        // A second digit of 2 means a two-digit prefix, otherwise three: "0212345678" becomes
        // "02-1234-5678", "01012345678" becomes "010-1234-5678" and "0311234567" becomes
        // "031-123-4567".
        const std::size_t prefix = d[1] == '2' ? 2 : 3;
        return d.substr(0, prefix) + LocalForm(std::string_view(d).substr(prefix));
    }
    // Twelve digits take a four-digit prefix: "050712345678" becomes "0507-1234-5678".
    if (n == 12) return d.substr(0, 4) + LocalForm(std::string_view(d).substr(4));
    // Longer numbers are split only after a leading "001"; any other stays bare.
    if (d.compare(0, 3, "001") == 0) return "001-" + d.substr(3);
    return d;
}

CallbackAnswer ReadCallbackAnswer(const std::optional<std::string>& result,
                                  const std::optional<std::string>& error, std::string_view body) {
    CallbackAnswer a;
    // The result must match exactly, case included. An absent result or any other value counts as
    // an error, carrying the error text, or an empty text when none came.
    if (result && *result == "OK") {
        a.kind = CallbackAnswer::Kind::Numbers;
        // Blanks and control characters around the body are trimmed first, so empty lines before
        // or after the numbers give no rows.
        for (std::string_view line : SplitLineViews(TrimControls(body))) a.lines.emplace_back(line);
    } else if (result && *result == "NONE") {
        a.kind = CallbackAnswer::Kind::None;
    } else {
        a.kind = CallbackAnswer::Kind::Error;
        a.error = error.value_or(std::string());
    }
    return a;
}

std::vector<std::string> CallbackRows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    rows.reserve(lines.size());
    // Makes one formatted row per line, in the same order.
    for (const auto& l : lines) rows.push_back(FormatPhoneNumber(l));
    return rows;
}

// The two fixed prefixes tell failure kinds apart in the log: 1 for the service's error header, 2
// for a fetch that failed.
std::string LogTextServiceError(std::string_view errorHeader) {
    return "Exception1 ==> " + std::string(errorHeader);
}
std::string LogTextFetchFailed(std::string_view failure) { return "Exception2==> " + std::string(failure); }

std::filesystem::path LogFilePath(const std::filesystem::path& programDir, std::string_view prefix,
                                  std::chrono::year_month_day day) {
    // One file per prefix and day in the logs folder: the prefix, "_", the eight-digit date, then
    // ".txt".
    return LogsFolder(programDir) / (std::string(prefix) + "_" + DateText(day, "") + ".txt");
}

void WriteLog(const std::filesystem::path& programDir, std::string_view prefix, std::string_view text,
              std::chrono::local_seconds now) {
    using namespace std::chrono;
    const local_days day = floor<days>(now);
    const year_month_day ymd{day};
    // Subtracting the day's start from now gives the time of day for the entry's clock.
    const hh_mm_ss<seconds> t{now - day};
    const std::filesystem::path file = LogFilePath(programDir, prefix, ymd);
    std::error_code ec;
    // Creates the logs folder on first use; a failure is thrown as FileError.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) throw FileError("cannot create the folder " + file.parent_path().string() + ": " + ec.message());
    std::string entry = DateText(ymd, "-") + " " + Two(static_cast<unsigned>(t.hours().count())) + ":" +
                        Two(static_cast<unsigned>(t.minutes().count())) + ":" +
                        Two(static_cast<unsigned>(t.seconds().count())) + " : ";
    // Line breaks in the text become blanks, so every entry stays one CRLF-ended line of the form
    // "date hh:mm:ss : text".
    for (char c : text) entry += (c == '\r' || c == '\n') ? ' ' : c;
    entry += "\r\n";
    // One write of the whole entry on a file opened for appending: entries of two
    // programs logging at once do not interleave.
    os::File log = os::File::Open(
        file, {.access = os::OpenOptions::Access::Append, .create = os::OpenOptions::Create::IfMissing}, ec);
    if (ec) throw FileError("cannot open the log file " + file.string() + ": " + ec.message());
    WriteAll(log, entry, file.string());
    // A failed flush skips the close and is reported with the same message as a failed close.
    log.Flush(ec);
    if (!ec) log.Close(ec);
    if (ec) throw FileError("cannot write the log file " + file.string() + ": " + ec.message());
}

void WriteLog(const std::filesystem::path& programDir, std::string_view prefix, std::string_view text) {
    // Stamps the entry with the local clock; the four-argument form lets a caller fix the time
    // instead.
    WriteLog(programDir, prefix, text, LocalNow());
}

namespace msg {

MessageBox UnfitFile() {
    const char* lines[] = {
        "SMS 전송용 파일이 아닙니다.",
        "SMS 전송용파일은 아래의 예제와 같이 탭으로 분리 작성되어야 합니다.",
        "",
        "",
        "예) 이름   <탭>   휴대폰번호   <탭>   보낼내용",
        "",
        "    홍길동          010-123-0000        안녕하세요",
        "    방학동          010-000-1234        화창한 날씨입니다.",
    };
    std::string text;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        // The lines are joined with CRLF and nothing follows the last; the two empty entries make
        // blank lines.
        if (i) text += "\r\n";
        text += lines[i];
    }
    return {"전송파일오류", text, MsgIcon::Information, MsgButtons::Ok};
}

MessageBox PickCallBack(const std::string& number) {
    MessageBox b{"확인", number + " 를 회신번호로 사용하시겠습니까?", MsgIcon::Information,
                 MsgButtons::YesNo};
    // The box is marked topmost; it is asked over the modal reply-number window when a number is
    // clicked.
    b.topmost = true;
    return b;
}

}  // namespace msg

}  // namespace orufax::sms
