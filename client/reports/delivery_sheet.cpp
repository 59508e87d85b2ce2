#include "client/reports/delivery_sheet.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include "client/reports/report_fetch.h"
#include "client/shell/atomic_file.h"
#include "client/shell/codec.h"
#include "client/shell/errors.h"

namespace orufax::reports {

namespace {

bool Digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

unsigned Number(std::string_view digits) {
    unsigned n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return n;
}

// A count of the register as a number; a text that is not one counts as nothing.
std::size_t Count(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!Digits(text) || text.size() > 9) return 0;
    return Number(text);
}

// The day of a job list row: the date part of its send time ("YYYY/MM/DD HH:MM").
std::string DayOf(const JobListRow& row) { return row.cells[1].substr(0, 10); }

bool Ask(const SheetProgress& progress, std::size_t done, std::size_t total) {
    return !progress || progress(done, total);
}

void Add(SheetTotals& to, const SheetTotals& from) {
    to.jobs += from.jobs;
    to.destinations += from.destinations;
    to.delivered += from.delivered;
    to.failed += from.failed;
    to.waiting += from.waiting;
}

// The job list's rows that the query names.
std::vector<JobListRow> SheetRows(std::string_view registerBytes, const SheetQuery& query) {
    if (!query.job.empty()) {
        for (auto& row : JobListRows(registerBytes, "", ""))
            if (row.cells[7] == query.job) return {std::move(row)};
        JobListRow row;  // a job the register does not hold (yet): its number alone
        row.cells[0] = row.cells[7] = query.job;
        return {std::move(row)};
    }
    if (!query.date.empty()) return JobListRows(registerBytes, query.date, query.typeCode);
    std::vector<JobListRow> rows;
    for (auto& row : JobListRows(registerBytes, "", query.typeCode)) {
        const std::string day = DayOf(row);
        if (day.size() == 10 && day >= query.from && day <= query.to) rows.push_back(std::move(row));
    }
    return rows;
}

// A field of CP949 bytes in UTF-8 between quotes, a quote doubled. Each field converts on
// its own: a quote is never the second byte of a character, so a byte that is not CP949
// becomes U+FFFD exactly as it would in the whole line.
void AppendQuoted(std::string& out, std::string_view cp949) {
    // Most fields (numbers, times) are plain one-byte text without a quote.
    if (std::all_of(cp949.begin(), cp949.end(), [](char c) { return c != '"' && static_cast<unsigned char>(c) < 0x80; })) {
        out += '"';
        out.append(cp949);
        out += '"';
        return;
    }
    out += '"';
    for (std::size_t quote; (quote = cp949.find('"')) != std::string_view::npos; cp949.remove_prefix(quote + 1)) {
        AppendCp949ToUtf8ForDisplay(out, cp949.substr(0, quote));
        out += "\"\"";
    }
    AppendCp949ToUtf8ForDisplay(out, cp949);
    out += '"';
}

}  // namespace

bool IsSheetDate(std::string_view text, bool monthAllowed) {
    using namespace std::chrono;
    if (text.size() != 10 && !(monthAllowed && text.size() == 7)) return false;
    if (text[4] != '/' || !Digits(text.substr(0, 4)) || !Digits(text.substr(5, 2))) return false;
    const year_month ym{year{static_cast<int>(Number(text.substr(0, 4)))}, month{Number(text.substr(5, 2))}};
    if (!ym.ok()) return false;
    if (text.size() == 7) return true;
    if (text[7] != '/' || !Digits(text.substr(8, 2))) return false;
    return year_month_day{ym / day{Number(text.substr(8, 2))}}.ok();
}

Sheet BuildSheet(std::string_view registerBytes, std::string_view directoryBytes,
                 const std::function<std::optional<std::string>(const std::string&)>& readReport,
                 const SheetQuery& query, const SheetProgress& progress) {
    std::vector<JobListRow> rows = SheetRows(registerBytes, query);
    const std::size_t total = rows.size();

    // Each report is read into rows as soon as it is read, while its bytes are at hand;
    // then one search of the directory names every job's rows.
    std::vector<std::vector<DetailRow>> destinations(rows.size());
    std::vector<std::string> numbers;
    std::vector<bool> reported(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!Ask(progress, i, total)) throw SheetCancelled();
        const std::string& key = rows[i].cells[7];
        // A waiting job's key is its submission file; "전송중" names no report.
        if (key.find(".csv") != std::string::npos || !IsUsableServiceName(key)) continue;
        if (auto bytes = readReport(key)) {
            destinations[i] = UnnamedDetailRows(*bytes, DetailView::All, numbers);
            reported[i] = true;
        }
    }
    if (!Ask(progress, total, total)) throw SheetCancelled();
    NameDetailRows(directoryBytes, numbers, destinations);

    Sheet sheet;
    std::map<std::string, SheetTotals> days;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SheetTotals t;
        t.jobs = 1;
        if (reported[i]) {
            for (const DetailRow& d : destinations[i]) {
                ++t.destinations;
                if (!d.failed) ++t.delivered;
                else if (d.waiting) ++t.waiting;
                else ++t.failed;
            }
        } else {
            // No report yet: every destination of the job is still waiting.
            t.destinations = t.waiting = Count(rows[i].cells[2]);
        }
        SheetTotals& day = days[DayOf(rows[i])];
        Add(day, t);
        Add(sheet.all, t);

        SheetJob job;
        job.row = std::move(rows[i]);
        job.reported = reported[i];
        job.destinations = std::move(destinations[i]);
        if (query.failedOnly) {
            // The detail grid's "실패보기": every destination that was not delivered,
            // numbered from 1 without gaps.
            std::erase_if(job.destinations, [](const DetailRow& d) { return !d.failed; });
            for (std::size_t k = 0; k < job.destinations.size(); ++k) job.destinations[k].number = std::to_string(k + 1);
            if (job.destinations.empty() && query.job.empty()) continue;
        }
        sheet.jobs.push_back(std::move(job));
    }
    for (auto& [day, totals] : days) {
        totals.day = day;
        sheet.days.push_back(totals);
    }
    return sheet;
}

Sheet ReadSheet(const std::filesystem::path& workDir, const std::filesystem::path& registerFile,
                const SheetQuery& query, const SheetProgress& progress) {
    std::error_code ec;
    const std::string registerBytes = std::filesystem::exists(registerFile, ec) ? ReadFileBytes(registerFile) : "";
    const auto directory = workDir / "Report" / "DestInfo.ini";
    const std::string directoryBytes = std::filesystem::exists(directory, ec) ? ReadFileBytes(directory) : "";
    return BuildSheet(registerBytes, directoryBytes, [&](const std::string& job) {
        return ReadFileBytesIfPresent(ReportFilePath(workDir, job));
    }, query, progress);
}

std::string SheetCsv(const Sheet& sheet, const SheetProgress& progress) {
    std::string out = "\xEF\xBB\xBF";
    out += "\"구분\",\"전송시간\",\"전송번호\",\"총건수\",\"성공\",\"실패\",\"NO\",\"상호\",\"팩스번호\",\"완료시간\",\"전송상태\"\r\n";
    const std::size_t total = sheet.jobs.size();
    std::size_t rows = 0;
    for (const auto& job : sheet.jobs) rows += std::max<std::size_t>(1, job.destinations.size());
    out.reserve(out.size() + rows * 128);
    std::string job;
    std::vector<std::pair<std::string, std::string>> statuses;
    for (std::size_t i = 0; i < total; ++i) {
        if (i % 64 == 0 && !Ask(progress, i, total)) throw SheetCancelled();
        // The job's fields, the same on each of its lines, converted once.
        const auto& c = sheet.jobs[i].row.cells;
        job.clear();
        for (const std::size_t k : {6u, 1u, 0u, 2u, 3u, 4u}) {
            AppendQuoted(job, c[k]);
            job += ',';
        }
        if (sheet.jobs[i].destinations.empty()) {
            out += job;
            out += "\"\",\"\",\"\",\"\",\"\"\r\n";
            continue;
        }
        for (const DetailRow& d : sheet.jobs[i].destinations) {
            out += job;
            AppendQuoted(out, d.number);
            out += ',';
            AppendQuoted(out, d.name);
            out += ',';
            AppendQuoted(out, d.faxNumber);
            out += ',';
            AppendQuoted(out, d.completionTime);
            out += ',';
            // A status is one of a few texts: each converted once.
            auto known = std::find_if(statuses.begin(), statuses.end(), [&](const auto& s) { return s.first == d.status; });
            if (known == statuses.end()) {
                std::string quoted;
                AppendQuoted(quoted, d.status);
                known = statuses.emplace(statuses.end(), d.status, std::move(quoted));
            }
            out += known->second;
            out += "\r\n";
        }
    }
    if (!Ask(progress, total, total)) throw SheetCancelled();
    return out;
}

void WriteSheetCsv(const std::filesystem::path& file, const Sheet& sheet, const SheetProgress& progress) {
    const std::string bytes = SheetCsv(sheet, progress);
    // An export the user asked for, not the program's lasting data: written beside the file
    // and renamed over it, without waiting for the disk.
    const std::filesystem::path temporary =
        file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError("cannot write " + file.string() + ": " + std::strerror(errno));
    try {
        WriteAll(fd, bytes, file.string());
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        throw FileError("cannot write " + file.string() + ": " + why);
    }
}

std::string SheetPeriodText(const SheetQuery& query) {
    if (!query.job.empty()) return "전송번호 " + Cp949ToUtf8ForDisplay(query.job);
    if (!query.date.empty()) return query.date;
    if (query.from == query.to) return query.from;
    return query.from + " ~ " + query.to;
}

std::string SheetTypeText(const SheetQuery& query) {
    if (query.typeCode.empty()) return "모든전송건";
    return Cp949ToUtf8ForDisplay(TypeCodeName(query.typeCode));
}

}  // namespace orufax::reports
