/*
 * Parses report text files. ReadReportSummary scans the lines for the start marks, the user file
 * name and the counts. ReportTableReader finds the destination table by the offsets of its header
 * and page marks, and cuts fixed-width fields measured from the header's "REFERENCE" column. Those
 * views point into the caller's bytes, and ReadReportDestinations copies them into owned strings.
 * StatusText and the fax number formatters turn fields into display text.
 */
#include "client/reports/report_text.h"

#include <array>
#include <utility>

#include "client/core/codec.h"
#include "client/core/textrules.h"
#include "client/reports/byte_search.h"

namespace orufax::reports {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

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
        // Lines before one holding both marks are ignored. After it, a later user-file or counts
        // line overwrites an earlier one.
        if (!s.started && Contains(line, kStartA) && Contains(line, kStartB)) s.started = true;
        if (!s.started) continue;
        if (Contains(line, kUserFile)) s.userFile = Trim(RemoveEvery(line, kUserFile));
        if (Contains(line, kCountsMark)) {
            // For example, "Sent 5,     Cancelled 2" becomes "5,2", giving sent "5" and cancelled
            // "2". A following "Total 7" gives total "7"; a counts line that is the last line
            // leaves total empty.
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
    // Position 0 reads as 1, a start past the end gives an empty view, and substr shortens a
    // length that runs past the end.
    if (from == 0) from = 1;
    if (from > line.size()) return {};
    return line.substr(from - 1, length);
}

}  // namespace

const std::vector<ReportDestinationView>& ReportTableReader::Read(std::string_view reportBytes) {
    // The buffers are reused, so the returned views last only until the next Read, and only while
    // `reportBytes` lives.
    lines_.clear();
    // The header and page marks are found by one search of the whole report each, not of
    // every line: blanks and the letters of the status codes are everywhere in a table line.
    // Neither holds a line break, so each place lies within one line.
    constexpr std::string_view kPageMark = " PAGE ";
    FindPlaces(reportBytes, kTableHeader, headers_);
    FindPlaces(reportBytes, kPageMark, pageMarks_);
    std::size_t header = 0, pageMark = 0;
    bool inTable = false;
    std::size_t p = 0;
    ForEachLineView(reportBytes, [&](std::string_view line) {
        const std::size_t begin = static_cast<std::size_t>(line.data() - reportBytes.data());
        const std::size_t end = begin + line.size();
        while (header < headers_.size() && headers_[header] < begin) ++header;
        while (pageMark < pageMarks_.size() && pageMarks_[pageMark] < begin) ++pageMark;
        // A header counts only when its whole mark lies inside this line; fields are then measured
        // from its "REFERENCE" position, or from 0 when it has none.
        if (header < headers_.size() && headers_[header] + kTableHeader.size() <= end) {
            p = ReferencePosition(line);
            inTable = true;  // the lines after a header are table lines
            return;
        }
        if (!inTable || line.size() <= 50) return;
        if (pageMark < pageMarks_.size() && pageMarks_[pageMark] + kPageMark.size() <= end) return;
        // With "REFERENCE" at 1-based position 10, the first field is bytes 47 to 50 of the line;
        // without it, p is 0 and the field is bytes 37 to 40.
        lines_.push_back({Field(line, p + 37, 4), Field(line, p + 21, 16), Field(line, p + 43, 11)});
    });
    return lines_;
}

std::vector<ReportDestinationView> ReadReportDestinationViews(std::string_view reportBytes) {
    // The views are copied out before the temporary reader goes, but they still point into
    // `reportBytes`.
    return ReportTableReader().Read(reportBytes);
}

std::vector<ReportDestination> ReadReportDestinations(std::string_view reportBytes) {
    std::vector<ReportDestination> out;
    for (const auto& v : ReadReportDestinationViews(reportBytes)) {
        ReportDestination& d = out.emplace_back();
        d.status = v.status;
        d.faxNumber = WithoutBlanks(v.faxField);
        d.completionTime = v.completionTime;
    }
    return out;
}

std::string WithoutBlanks(std::string_view faxField) {
    std::string out;
    // Only spaces are dropped; tabs and other blanks stay.
    for (char c : faxField)
        if (c != ' ') out.push_back(c);
    return out;
}

std::string StatusText(std::string_view code) {
    // Built once, on the first call. Codes compare whole, so "ERR " needs its trailing blank. A
    // code not in the table comes back as given, without CP949 conversion.
    static const auto table = [] {
        const std::array<std::pair<const char*, const char*>, 14> utf8{{
            {"SENT", "성공"},
            {"INPR", "전송중"},
            {"PEND", "대기중"},
            {"BUSY", "통화중"},
            {"CANC", "취소"},
            {"ICPT", "라인에러"},
            {"INVD", "번호오류"},
            {"NOFX", "팩스아님"},
            {"PVOC", "팩스아님"},
            {"ERR ", "라인오류"},
            {"TFDD", "번호짧음"},
            {"EXP ", "시간초과"},
            {"BLOC", "수신거부"},
            {"NOAN", "응답없음"},
        }};
        std::array<std::pair<std::string_view, std::string>, 14> cp949;
        for (std::size_t i = 0; i < utf8.size(); ++i) cp949[i] = {utf8[i].first, Utf8ToCp949(utf8[i].second)};
        return cp949;
    }();
    for (const auto& [c, text] : table)
        if (c == code) return text;
    return std::string(code);
}

std::string FormatFaxNumber(std::string_view d) {
    std::string out;
    // The two extra bytes are the two dashes.
    out.reserve(d.size() + 2);
    AppendFaxNumber(out, d);
    return out;
}

void AppendFaxNumber(std::string& out, std::string_view d) {
    // Mid's rule: the 1-based range [from, from + length), shorter at the end, empty past it.
    auto mid = [&](std::size_t from, std::size_t length) {
        return from > d.size() ? std::string_view() : d.substr(from - 1, length);
    };
    auto put = [&](std::string_view a, std::string_view b, std::string_view c) {
        out.append(a);
        out.push_back('-');
        out.append(b);
        out.push_back('-');
        out.append(c);
    };
    // For example, "0311234567" gives 031-123-4567, "01012345678" gives 010-1234-5678,
    // "0212345678" gives 02-1234-5678 and "021234567" gives 02-123-4567. A short or empty input
    // still gets both dashes: "" gives "--".
    const bool seoul = d.substr(0, 2) == "02";
    if (!seoul && d.size() <= 10)
        put(mid(1, 3), mid(4, 3), mid(7, 4));
    else if (!seoul)
        put(mid(1, 3), mid(4, 4), mid(8, 4));
    else if (d.size() >= 10)
        put(mid(1, 2), mid(3, 4), mid(7, 4));
    else
        put(mid(1, 2), mid(3, 3), mid(6, 4));
}

}  // namespace orufax::reports
