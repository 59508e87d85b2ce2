/*
 * Holds the table of the four document types and decides, from a file's lines, whether it fits the
 * chosen type and what the window does next. ExamineFaxFile reads and splits the file, checks it
 * with Matches and builds a UTF-8 preview. For association files of types 1 to 3 it also compares
 * the first line's date with today, returning a box built below. Results travel in TypeSelection
 * and FaxFileCheck; nothing here touches the window.
 */
#include "client/convert/recognition.h"

#include <cstdio>
#include <stdexcept>

#include "client/convert/cp949_text.h"
#include "client/core/atomic_file.h"
#include "client/core/textrules.h"

namespace orufax::convert {

namespace {

// Rows are in type order, so type n sits at index n - 1, which DocumentType relies on.
constexpr DocumentTypeInfo kTypes[] = {
    {1, "ChkBox_Wonpyo", "판매원표", "※ 판매원표 발송 ※", "판매원표 발송"},
    {2, "ChkBox_JongHap", "종합계산서", "■ 종합계산서 발송 ■", "종합계산서 발송"},
    {3, "ChkBox_JungSan", "정산서", "♠ 수탁판매 계산서(정산서) 발송 ♠", "수탁판매 계산서 발송(정산서)"},
    {4, "ChkBox_ChulHa", "출하실적카드", "♥ 출하실적관리카드 발송 ♥", "출하실적관리카드"},
};

std::string Preview(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text.push_back('\n');
        // Each line is converted for display on its own; lines are joined by a bare newline, with
        // none at the end.
        text += DisplayText(lines[i]);
    }
    return text;
}

// Lengths count CP949 bytes, not characters. An empty file matches no type, which lets
// ExamineFaxFile use lines.front() once a match is found.
bool Matches(const std::vector<std::string>& lines, int type) {
    if (lines.empty()) return false;
    switch (type) {
        case 1:
            return lines.back().size() == 25;
        case 2:
            return lines.back().size() == 85;
        case 3:
            return lines.back().size() == 24;
        case 4:
            return StartsWith(lines.front(), "form_chulhacard,");
        default:
            return false;
    }
}

}  // namespace

std::span<const DocumentTypeInfo> DocumentTypes() { return kTypes; }

const DocumentTypeInfo& DocumentType(int type) {
    if (type < 1 || type > 4)
        throw std::out_of_range("document type " + std::to_string(type) + " is not 1 to 4");
    return kTypes[type - 1];
}

TypeSelection SelectDocumentType(int clickedType, bool checkedNow) {
    TypeSelection s;
    // An unchecked box gives changed false, type 0 and empty texts before any range check; a
    // checked box with a type outside 1 to 4 throws.
    if (!checkedNow) return s;
    const DocumentTypeInfo& info = DocumentType(clickedType);
    s.changed = true;
    s.type = info.type;
    s.subject = info.subject;
    s.typeLabel = info.typeLabel;
    return s;
}

FilePick FaxFilePick(const std::string& folder, const std::string& pattern) {
    FilePick pick;
    pick.startFolder = folder;
    pick.filterName = "팩스전송파일";
    pick.filterPattern = pattern;
    return pick;
}

bool MatchesDocumentTypeBytes(std::string_view bytes, int type) { return Matches(SplitLines(bytes), type); }

bool MatchesDocumentType(const std::filesystem::path& path, int type) {
    return MatchesDocumentTypeBytes(ReadFileBytes(path), type);
}

MessageBox WrongDocumentTypeBox(std::string_view typeLabel) {
    return {"파일 형식 오류", "★ 선택하신 파일은 " + std::string(typeLabel) + "용 파일이 아닙니다.",
            MsgIcon::Information, MsgButtons::Ok};
}

MessageBox FileDateBox(std::string_view y, std::string_view m, std::string_view d,
                       const LocalDateTime& today) {
    // Today is shown zero-padded as yyyy-mm-dd; the file's date parts are shown as given, with
    // CRLF between the lines.
    char t[16];
    std::snprintf(t, sizeof t, "%04d-%02d-%02d", today.year, today.month, today.day);
    std::string text = " 선택하신 파일은 오늘날짜(" + std::string(t) + ")의 전송파일이 아닙니다.\r\n\r\n";
    text += "파일날짜 : " + std::string(y) + "년 " + std::string(m) + "월 " + std::string(d) + "일\r\n\r\n";
    text += "그래도 진행 하시겠습니까?";
    return {"파일 생성일 오류", text, MsgIcon::Question, MsgButtons::OkCancel};
}

MessageBox NotServiceFormBox() {
    return {"파일 형식 오류", "★ 선택하신 파일은 팩스전송용 파일이 아닙니다.", MsgIcon::Information,
            MsgButtons::Ok};
}

FaxFileCheck ExamineFaxFile(DocumentForm form, const std::filesystem::path& file, int documentType,
                            std::string_view typeLabel, const LocalDateTime& today) {
    FaxFileCheck check;
    if (form == DocumentForm::Association) {
        const std::vector<std::string> lines = SplitLines(ReadFileBytes(file));
        if (!Matches(lines, documentType)) {
            check.action = FaxFileCheck::Action::Reject;
            check.box = WrongDocumentTypeBox(typeLabel);
            return check;
        }
        check.preview = Preview(lines);
        check.action = FaxFileCheck::Action::Show;
        // Type 4 cards get no date check. For types 1 to 3 the eight characters from position 14
        // of the first line must equal today as zero-padded yyyymmdd.
        if (documentType >= 1 && documentType <= 3) {
            const std::string& first = lines.front();
            char todayText[16];
            std::snprintf(todayText, sizeof todayText, "%04d%02d%02d", today.year, today.month, today.day);
            if (Mid(first, 14, 8) != todayText) {
                check.action = FaxFileCheck::Action::AskDate;
                // The year, month and day for the box are cut from those same eight characters, 4
                // + 2 + 2.
                check.box = FileDateBox(DisplayText(Mid(first, 14, 4)), DisplayText(Mid(first, 18, 2)),
                                        DisplayText(Mid(first, 20, 2)), today);
            }
        }
    } else if (form == DocumentForm::Service) {
        const std::vector<std::string> lines = SplitLines(ReadFileBytes(file));
        // The preview is filled before the tab check, so that a rejected service file can still be
        // shown in Memo2.
        check.preview = Preview(lines);
        check.action = FaxFileCheck::Action::Show;
        // A tab in the first line rejects the file; an empty file passes with an empty preview.
        if (!lines.empty() && lines.front().find('\t') != std::string::npos) {
            check.action = FaxFileCheck::Action::Reject;
            check.box = NotServiceFormBox();
        }
    }
    return check;
}

}  // namespace orufax::convert
