#include "client/reports/report_text.h"

#include <array>
#include <utility>

#include "client/shell/codec.h"
#include "client/shell/textrules.h"

namespace orufax::reports {

namespace {

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// `text` with every occurrence of `part` taken out, scanning left to right.

constexpr std::string_view kStartA = "SOLVANE";
constexpr std::string_view kStartB = "REPORT";
constexpr std::string_view kUserFile = "User's Filename:";
constexpr std::string_view kCountsMark = ",     Cancelled ";
constexpr std::string_view kTableHeader = "STAT  DATE  TIME";

// The 1-based position of "REFERENCE" in a table header, 0 when it has none.
std::size_t ReferencePosition(std::string_view header) {
    const auto at = header.find("REFERENCE");
    return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace

ReportSummary ReadReportSummary(std::string_view reportBytes) {
    ReportSummary s;
    const auto lines = SplitLineViews(reportBytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!s.started && Contains(line, kStartA) && Contains(line, kStartB)) s.started = true;
        if (!s.started) continue;
        if (Contains(line, kUserFile)) s.userFile = Trim(RemoveEvery(line, kUserFile));
        if (Contains(line, kCountsMark)) {
            const std::string counts = RemoveEvery(RemoveEvery(line, "Sent "), "     Cancelled ");
            const auto comma = counts.find(',');
            s.sent = counts.substr(0, comma);
            s.cancelled = comma == std::string::npos ? std::string() : counts.substr(comma + 1);
            s.total = i + 1 < lines.size() ? RemoveEvery(lines[i + 1], "Total ") : std::string();
        }
    }
    return s;
}

namespace {

// The 1-based byte range [from, from + length) of a line, shorter at its end.
std::string_view Field(std::string_view line, std::size_t from, std::size_t length) {
    if (from == 0) from = 1;
    if (from > line.size()) return {};
    return line.substr(from - 1, length);
}

}  // namespace

std::vector<ReportDestination> ReadReportDestinations(std::string_view reportBytes) {
    std::vector<ReportDestination> out;
    bool inTable = false;
    std::size_t p = 0;
    for (const std::string_view line : SplitLineViews(reportBytes)) {
        if (line.size() >= kTableHeader.size() && Contains(line, kTableHeader)) {
            p = ReferencePosition(line);
            inTable = true;  // the lines after a header are table lines
            continue;
        }
        if (!inTable || line.size() <= 50 || Contains(line, " PAGE ")) continue;
        ReportDestination& d = out.emplace_back();
        d.status = Field(line, p + 37, 4);
        for (char c : Field(line, p + 21, 16))
            if (c != ' ') d.faxNumber.push_back(c);
        d.completionTime = Field(line, p + 43, 11);
    }
    return out;
}

std::string StatusText(std::string_view code) {
    static const auto table = [] {
        const std::array<std::pair<const char*, const char*>, 14> utf8{{
            {"SENT", "성공"}, {"INPR", "전송중"}, {"PEND", "대기중"}, {"BUSY", "통화중"},
            {"CANC", "취소"}, {"ICPT", "라인에러"}, {"INVD", "번호오류"}, {"NOFX", "팩스아님"},
            {"PVOC", "팩스아님"}, {"ERR ", "라인오류"}, {"TFDD", "번호짧음"}, {"EXP ", "시간초과"},
            {"BLOC", "수신거부"}, {"NOAN", "응답없음"},
        }};
        std::array<std::pair<std::string, std::string>, 14> cp949;
        for (std::size_t i = 0; i < utf8.size(); ++i) cp949[i] = {utf8[i].first, Utf8ToCp949(utf8[i].second)};
        return cp949;
    }();
    for (const auto& [c, text] : table)
        if (c == code) return text;
    return std::string(code);
}

std::string FormatFaxNumber(std::string_view d) {
    const bool seoul = d.substr(0, 2) == "02";
    if (!seoul && d.size() <= 10) return Mid(d, 1, 3) + "-" + Mid(d, 4, 3) + "-" + Mid(d, 7, 4);
    if (!seoul) return Mid(d, 1, 3) + "-" + Mid(d, 4, 4) + "-" + Mid(d, 8, 4);
    if (d.size() >= 10) return Mid(d, 1, 2) + "-" + Mid(d, 3, 4) + "-" + Mid(d, 7, 4);
    return Mid(d, 1, 2) + "-" + Mid(d, 3, 3) + "-" + Mid(d, 6, 4);
}

}  // namespace orufax::reports
