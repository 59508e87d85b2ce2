/*
 * Builds the job list's rows from the job register's bytes. Each line holding both the date filter
 * and a comma followed by the type code is split at commas into the row's cells. A .csv key is
 * shown as the sending text, underscores in the time become blanks, and the type code becomes its
 * name. Rows come out last line first.
 */
#include "client/reports/job_list.h"

#include <algorithm>
#include <utility>

#include "client/core/codec.h"
#include "client/core/textrules.h"
#include "client/reports/byte_search.h"

namespace orufax::reports {

namespace {

// CP949 texts, converted once from the UTF-8 literals.
struct Texts {
    std::string sending;  // "전송중"
    std::vector<std::pair<std::string, std::string>> typeNames;
};

// Built on first use as a static local, which C++ initializes once even with several threads;
// later calls return the same object.
const Texts& Ko() {
    static const Texts texts = [] {
        Texts t;
        t.sending = Utf8ToCp949("전송중");
        const std::pair<const char*, const char*> names[] = {
            {"WP", "판매원표"},   {"JH", "종합계산서"}, {"JS", "정산서"},
            {"CH", "출하실적"},   {"GJ", "개인정산서"}, {"CJ", "출하장려금"},
            {"BG", "부가세자료"}, {"GR", "거래명세서"}, {"GS", "기간거래실적"},
        };
        for (const auto& [code, name] : names) t.typeNames.emplace_back(code, Utf8ToCp949(name));
        return t;
    }();
    return texts;
}

// Counts characters, not bytes, by stepping from each character's start by its CharLength.
std::size_t CharacterCount(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) ++n;
    return n;
}

}  // namespace

std::string TypeFilterCode(JobTypeFilter filter) {
    switch (filter) {
        case JobTypeFilter::All:
            return "";
        case JobTypeFilter::SalesSlip:
            return "WP";
        case JobTypeFilter::Invoice:
            return "JH";
        case JobTypeFilter::Settlement:
            return "JS";
        case JobTypeFilter::Shipping:
            return "CH";
    }
    return "";
}

// A linear search over the pairs of Ko(); an unknown code comes back unchanged, so "ZZ" gives
// "ZZ".
std::string TypeCodeName(std::string_view code) {
    for (const auto& [c, name] : Ko().typeNames)
        if (c == code) return name;
    return std::string(code);
}

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The row of a register line that passes both filters, or false.
bool RowOf(std::string_view line, std::string_view dateFilter, std::string_view typeMark, JobListRow& row) {
    // Lines of seven bytes or fewer are skipped, as are lines without the type mark; with no type
    // code the mark is a lone comma.
    if (line.size() <= 7 || line.find(typeMark) == std::string_view::npos) return false;
    auto fields = Split(line, ',');
    // An empty date filter is found at offset 0 of any string, so then every line with a second
    // field passes.
    if (fields.size() < 2 || fields[1].find(dateFilter) == std::string::npos) return false;
    // The key is copied to cell 7 before the loop moves the fields away.
    row.cells[7] = fields[0];
    for (std::size_t k = 0; k < fields.size() && k < row.cells.size(); ++k)
        row.cells[k] = std::move(fields[k]);
    if (row.cells[0].find(".csv") != std::string::npos) row.cells[0] = Ko().sending;
    for (char& c : row.cells[1])
        if (c == '_') c = ' ';
    if (fields.size() > 6) row.cells[6] = TypeCodeName(row.cells[6]);
    row.resend = CharacterCount(row.cells[5]) > 1;
    return true;
}

}  // namespace

std::vector<JobListRow> JobListRows(std::string_view registerBytes, std::string_view dateFilter,
                                    std::string_view typeCode) {
    const std::string typeMark = "," + std::string(typeCode);
    std::vector<JobListRow> rows;
    if (dateFilter.empty()) {
        const auto lines = SplitLineViews(registerBytes);
        // Counting down from the last line gives the last-first order directly.
        for (std::size_t i = lines.size(); i-- > 0;)
            if (JobListRow row; RowOf(lines[i], dateFilter, typeMark, row)) rows.push_back(std::move(row));
        return rows;
    }
    // Only lines that hold the date can be listed: they are found by one search of the
    // whole register instead of one search per line.
    const std::string_view text = registerBytes;
    std::size_t lineEndSeen = 0;  // lines before this offset are done
    bool first = true;
    for (const std::size_t at : FindPlaces(text, dateFilter)) {
        // A place before the end of the line just handled lies inside that line, so a line holding
        // the date twice is parsed once; this needs the places in ascending order.
        if (!first && at < lineEndSeen) continue;
        first = false;
        std::size_t begin = at, end = at;
        while (begin > 0 && !IsBreak(text[begin - 1])) --begin;
        while (end < text.size() && !IsBreak(text[end])) ++end;
        lineEndSeen = end;
        if (JobListRow row; RowOf(text.substr(begin, end - begin), dateFilter, typeMark, row))
            rows.push_back(std::move(row));
    }
    std::reverse(rows.begin(), rows.end());  // last line first
    return rows;
}

}  // namespace orufax::reports
