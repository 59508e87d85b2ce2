#include "client/reports/delivery_sheet.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/working_folder.h"
#include "client/reports/destination_names.h"
#include "client/reports/report_fetch.h"
#include "client/reports/report_text.h"

namespace orufax::reports {

namespace {

bool Digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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

// One destination in a job's totals.
void CountDestination(SheetTotals& t, bool delivered, bool waiting) {
    ++t.destinations;
    if (delivered)
        ++t.delivered;
    else if (waiting)
        ++t.waiting;
    else
        ++t.failed;
}

// The totals of the days and of the whole sheet, a job at a time.
class Tally {
public:
    void AddJob(const JobListRow& row, const SheetTotals& job) {
        Add(days_[DayOf(row)], job);
        Add(all_, job);
    }
    SheetTotals All() const { return all_; }
    std::vector<SheetTotals> Days() const {
        std::vector<SheetTotals> out;
        for (const auto& [day, totals] : days_) {
            out.push_back(totals);
            out.back().day = day;
        }
        return out;
    }

private:
    std::map<std::string, SheetTotals> days_;
    SheetTotals all_;
};

// A job without a report yet: every destination of it is still waiting.
SheetTotals UnreportedJob(const JobListRow& row) {
    SheetTotals t;
    t.jobs = 1;
    t.destinations = t.waiting = Count(row.cells[2]);
    return t;
}

// A waiting job's key is its submission file; "전송중" names no report.
bool MayHaveReport(const std::string& key) {
    return key.find(".csv") == std::string::npos && IsUsableServiceName(key);
}

std::string BytesIfPresent(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec) ? ReadFileBytes(file) : std::string();
}

// A job may stand in the register more than once: a resend line and, once its report has
// come, the new job's own merged line (or two merges of one job with different send
// times). Every such line names the same report, so the sheet keeps one of them, the
// job's own line where it has one, and each destination counts once.
std::vector<JobListRow> OneRowPerJob(std::vector<JobListRow> rows) {
    std::unordered_map<std::string_view, std::size_t> kept;
    std::vector<bool> drop(rows.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!MayHaveReport(rows[i].cells[7])) continue;
        auto [at, first] = kept.emplace(rows[i].cells[7], i);
        if (first) continue;
        any = true;
        std::size_t& keep = at->second;
        if (rows[keep].resend && !rows[i].resend) {
            drop[keep] = true;
            keep = i;
        } else {
            drop[i] = true;
        }
    }
    if (!any) return rows;
    std::vector<JobListRow> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!drop[i]) out.push_back(std::move(rows[i]));
    return out;
}

// The job list's rows that the query names, each job once.
std::vector<JobListRow> SheetRows(std::string_view registerBytes, const SheetQuery& query) {
    if (!query.job.empty()) {
        for (auto& row : JobListRows(registerBytes, "", ""))
            if (row.cells[7] == query.job) return {std::move(row)};
        JobListRow row;  // a job the register does not hold (yet): its number alone
        row.cells[0] = row.cells[7] = query.job;
        return {std::move(row)};
    }
    if (!query.date.empty()) return OneRowPerJob(JobListRows(registerBytes, query.date, query.typeCode));
    std::vector<JobListRow> rows;
    for (auto& row : JobListRows(registerBytes, "", query.typeCode)) {
        const std::string day = DayOf(row);
        if (day.size() == 10 && day >= query.from && day <= query.to) rows.push_back(std::move(row));
    }
    return OneRowPerJob(std::move(rows));
}

// A spreadsheet program takes a cell that begins with one of these for a formula and
// computes it (a customer named "=1+2+A1"): such a cell gets a "'" in front, which makes
// it text again.
bool LooksLikeFormula(std::string_view cell) {
    if (cell.empty()) return false;
    const char c = cell.front();
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// A field of CP949 bytes in UTF-8 between quotes, a quote doubled, a formula made text.
// Each field converts on its own: a quote is never the second byte of a character, so a
// byte that is not CP949 becomes U+FFFD exactly as it would in the whole line.
void AppendQuoted(std::string& out, std::string_view cp949) {
    out += '"';
    if (LooksLikeFormula(cp949)) out += '\'';
    // Most fields (numbers, times) are plain one-byte text without a quote.
    if (std::all_of(cp949.begin(), cp949.end(),
                    [](char c) { return c != '"' && static_cast<unsigned char>(c) < 0x80; })) {
        out.append(cp949);
        out += '"';
        return;
    }
    for (std::size_t quote; (quote = cp949.find('"')) != std::string_view::npos;
         cp949.remove_prefix(quote + 1)) {
        AppendCp949ToUtf8ForDisplay(out, cp949.substr(0, quote));
        out += "\"\"";
    }
    AppendCp949ToUtf8ForDisplay(out, cp949);
    out += '"';
}

constexpr std::string_view kCsvHead =
    "\xEF\xBB\xBF"
    "\"구분\",\"전송시간\",\"전송번호\",\"총건수\",\"성공\",\"실패\",\"NO\",\"상호\",\"팩스번호\","
    "\"완료시간\",\"전송상태\"\r\n";
// The destination fields of a job's line when it has no destination rows.
constexpr std::string_view kNoDestination = "\"\",\"\",\"\",\"\",\"\"\r\n";

// The job's fields that begin each of its lines, each followed by its comma.
void AppendJobFields(std::string& out, const JobListRow& row) {
    for (const std::size_t k : {6u, 1u, 0u, 2u, 3u, 4u}) {
        AppendQuoted(out, row.cells[k]);
        out += ',';
    }
}

// The same written at `out`, which has room for two bytes and four a byte of the field
// (a formula's first byte is one byte of UTF-8: its "'" fits in that room).
char* PutQuoted(char* out, std::string_view cp949) {
    *out++ = '"';
    if (LooksLikeFormula(cp949)) *out++ = '\'';
    for (std::size_t quote; (quote = cp949.find('"')) != std::string_view::npos;
         cp949.remove_prefix(quote + 1)) {
        out = PutCp949AsUtf8ForDisplay(out, cp949.substr(0, quote));
        *out++ = '"';
        *out++ = '"';
    }
    out = PutCp949AsUtf8ForDisplay(out, cp949);
    *out++ = '"';
    return out;
}

char* Put(char* out, std::string_view bytes) {
    if (bytes.empty()) return out;  // an empty view may point nowhere
    std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

// Bytes written at a pointer: each writer asks for room for the most it may write, then
// says where it ended.
class ByteBuffer {
public:
    char* Room(std::size_t n) {
        if (used_ + n > bytes_.size()) bytes_.resize(std::max(2 * bytes_.size(), used_ + n));
        return bytes_.data() + used_;
    }
    void Used(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
    std::size_t Size() const { return used_; }
    std::string_view View(std::size_t from = 0, std::size_t to = std::string::npos) const {
        return std::string_view(bytes_.data(), used_).substr(from, to - from);
    }
    void Clear() { used_ = 0; }

private:
    std::string bytes_;
    std::size_t used_ = 0;
};

// The status codes of an export, each converted and quoted once, with how it counts.
class StatusKinds {
public:
    struct Kind {
        std::string quoted;
        bool delivered, waiting;
    };
    // A code is at most four bytes: it and its length make one key.
    std::uint32_t Of(std::string_view code) {
        std::uint64_t key = code.size();
        std::memcpy(reinterpret_cast<char*>(&key) + 4, code.data(), std::min<std::size_t>(code.size(), 4));
        for (std::uint32_t k = 0; k < keys_.size(); ++k)
            if (keys_[k] == key && (code.size() <= 4 || codes_[k] == code)) return k;
        std::string quoted;
        AppendQuoted(quoted, StatusText(code));
        keys_.push_back(key);
        codes_.emplace_back(code);
        kinds_.push_back({std::move(quoted), IsDelivered(code), code == "INPR" || code == "PEND"});
        return static_cast<std::uint32_t>(kinds_.size() - 1);
    }
    const Kind& operator[](std::uint32_t k) const { return kinds_[k]; }

private:
    std::vector<std::uint64_t> keys_;
    std::vector<std::string> codes_;
    std::vector<Kind> kinds_;
};

// An export the user asked for, not the program's lasting data: written to a new file
// beside it that no one else can have made or linked, and renamed over it, without
// waiting for the disk. Dropped before Commit (a cancel, a failure), it removes what it
// wrote and any older file stays as it was.
class ExportFile {
public:
    explicit ExportFile(const std::filesystem::path& file)
        : file_(file), temporary_(TemporaryFile::Beside(file, {.mode = 0644, .flush = false})) {}

    void Write(std::string_view bytes) { temporary_.Write(bytes); }
    void Commit() { temporary_.RenameTo(file_); }

private:
    std::filesystem::path file_;
    TemporaryFile temporary_;
};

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
        if (!MayHaveReport(key)) continue;
        if (auto bytes = readReport(key)) {
            destinations[i] = UnnamedDetailRows(*bytes, DetailView::All, numbers);
            reported[i] = true;
        }
    }
    if (!Ask(progress, total, total)) throw SheetCancelled();
    NameDetailRows(directoryBytes, numbers, destinations);

    Sheet sheet;
    Tally tally;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SheetTotals t;
        if (reported[i]) {
            t.jobs = 1;
            for (const DetailRow& d : destinations[i]) CountDestination(t, !d.failed, d.waiting);
        } else {
            t = UnreportedJob(rows[i]);
        }
        tally.AddJob(rows[i], t);

        SheetJob job;
        job.row = std::move(rows[i]);
        job.reported = reported[i];
        job.destinations = std::move(destinations[i]);
        if (query.failedOnly) {
            // The detail grid's "실패보기": every destination that was not delivered,
            // numbered from 1 without gaps.
            std::erase_if(job.destinations, [](const DetailRow& d) { return !d.failed; });
            for (std::size_t k = 0; k < job.destinations.size(); ++k)
                job.destinations[k].number = std::to_string(k + 1);
            if (job.destinations.empty() && query.job.empty()) continue;
        }
        sheet.jobs.push_back(std::move(job));
    }
    sheet.days = tally.Days();
    sheet.all = tally.All();
    return sheet;
}

Sheet ReadSheet(const std::filesystem::path& workDir, const std::filesystem::path& registerFile,
                const SheetQuery& query, const SheetProgress& progress) {
    const std::string registerBytes = BytesIfPresent(registerFile);
    const std::string directoryBytes = BytesIfPresent(DestInfoPath(workDir));
    return BuildSheet(
        registerBytes, directoryBytes,
        [&](const std::string& job) { return ReadFileBytesIfPresent(ReportFilePath(workDir, job)); }, query,
        progress);
}

namespace {

// The destination lines the sheet shows, each with what it keeps of its report line (the
// reports are read one after another into one buffer): its number's entry in the name
// search, its status and its completion time.
struct ShownLine {
    std::uint32_t entry, status;
    std::uint8_t timeLength;
    char time[11];
};

struct ShownLines {
    std::vector<ShownLine> lines;
    std::vector<std::size_t> first;  // job i's lines are [first[i], first[i + 1])
    DestinationNameSearch search;
    StatusKinds statuses;
    Tally tally;
};

// Reads the jobs' reports (progress steps 0 .. rows.size()) into the lines the sheet shows.
void ReadShownLines(ShownLines& s, const std::filesystem::path& reportFolder,
                    const std::vector<JobListRow>& rows, const SheetQuery& query,
                    const SheetProgress& progress, std::size_t steps) {
    const std::size_t total = rows.size();
    s.first.assign(total + 1, 0);
    FolderFileReader reports(reportFolder);
    ReportTableReader table;
    std::string number;
    {
        // As many numbers as the register counts destinations, as a guess of the room.
        std::size_t expected = 0;
        for (const JobListRow& row : rows) expected += Count(row.cells[2]);
        s.search.Reserve(std::min<std::size_t>(expected, 1u << 20));
        s.lines.reserve(std::min<std::size_t>(expected, 1u << 20));
    }
    for (std::size_t i = 0; i < total; ++i) {
        if (!Ask(progress, i, steps)) throw SheetCancelled();
        s.first[i] = s.lines.size();
        std::optional<std::string_view> bytes;
        if (MayHaveReport(rows[i].cells[7])) bytes = reports.ReadIfPresent(rows[i].cells[7] + ".txt");
        if (!bytes) {
            s.tally.AddJob(rows[i], UnreportedJob(rows[i]));
            continue;
        }
        SheetTotals t;
        t.jobs = 1;
        for (const ReportDestinationView& d : table.Read(*bytes)) {
            if (d.status.empty()) continue;  // a line that ends before its status code
            const std::uint32_t status = s.statuses.Of(d.status);
            const bool delivered = s.statuses[status].delivered;
            CountDestination(t, delivered, s.statuses[status].waiting);
            // With failed-only, the detail grid's "실패보기": every destination not delivered.
            if (query.failedOnly && delivered) continue;
            number.clear();
            for (const char c : d.faxField)
                if (c != ' ') number += c;
            ShownLine& line = s.lines.emplace_back();
            line.entry = s.search.Add(number);
            line.status = status;
            line.timeLength = static_cast<std::uint8_t>(std::min(d.completionTime.size(), sizeof line.time));
            // An empty time may have no bytes behind it at all.
            if (line.timeLength != 0) std::memcpy(line.time, d.completionTime.data(), line.timeLength);
        }
        s.tally.AddJob(rows[i], t);
    }
    s.first[total] = s.lines.size();
}

// Each number's name and its number with dashes, converted and quoted once, whatever how
// many lines show it: entry e's fields are `named` [from[e], from[e + 1]).
struct NamedFields {
    ByteBuffer named;
    std::vector<std::size_t> from;

    std::string_view Of(std::uint32_t e) const { return named.View(from[e], from[e + 1]); }
};

void QuoteNamedFields(NamedFields& f, DestinationNameSearch& search, std::string_view directoryBytes) {
    search.Search(directoryBytes);
    f.from.assign(search.Size() + 1, 0);
    std::string name, fax;
    for (std::uint32_t e = 0; e < search.Size(); ++e) {
        name.clear();
        search.AppendName(name, e);
        fax.clear();
        AppendFaxNumber(fax, search.Number(e));
        char* p = f.named.Room(6 + 4 * (name.size() + fax.size()));
        p = PutQuoted(p, name);
        *p++ = ',';
        p = PutQuoted(p, fax);
        *p++ = ',';
        f.named.Used(p);
        f.from[e + 1] = f.named.Size();
    }
}

// Writes the sheet's lines (progress steps rows.size() .. 2 * rows.size()) to the file a
// part at a time, never held whole.
void WriteCsvLines(ExportFile& file, const std::vector<JobListRow>& rows, const ShownLines& s,
                   const NamedFields& named, const SheetQuery& query, const SheetProgress& progress,
                   std::size_t steps) {
    const std::size_t total = rows.size();
    constexpr std::size_t kPart = 256 * 1024;
    ByteBuffer out;
    out.Used(Put(out.Room(kPart + 4096), kCsvHead));
    std::string job;
    for (std::size_t i = 0; i < total; ++i) {
        if (!Ask(progress, total + i, steps)) throw SheetCancelled();
        const std::size_t begin = s.first[i], end = s.first[i + 1];
        if (query.failedOnly && begin == end && query.job.empty()) continue;
        job.clear();
        AppendJobFields(job, rows[i]);
        if (begin == end) {
            char* p = out.Room(job.size() + kNoDestination.size());
            out.Used(Put(Put(p, job), kNoDestination));
            continue;
        }
        for (std::size_t k = begin; k < end; ++k) {
            const ShownLine& line = s.lines[k];
            const std::string_view fields = named.Of(line.entry);
            const std::string& status = s.statuses[line.status].quoted;
            char* p =
                out.Room(job.size() + 24 + fields.size() + 3 + 4 * sizeof line.time + status.size() + 2);
            p = Put(p, job);
            // The running number of the job's shown rows, from 1.
            *p++ = '"';
            p = std::to_chars(p, p + 20, k - begin + 1).ptr;
            *p++ = '"';
            *p++ = ',';
            p = Put(p, fields);
            p = PutQuoted(p, std::string_view(line.time, line.timeLength));
            *p++ = ',';
            p = Put(p, status);
            *p++ = '\r';
            *p++ = '\n';
            out.Used(p);
            if (out.Size() >= kPart) {
                file.Write(out.View());
                out.Clear();
            }
        }
    }
    if (!Ask(progress, steps, steps)) throw SheetCancelled();
    file.Write(out.View());
}

}  // namespace

SheetCounts ExportSheetCsv(const std::filesystem::path& path, const std::filesystem::path& workDir,
                           const std::filesystem::path& registerFile, const SheetQuery& query,
                           const SheetProgress& progress) {
    const std::string registerBytes = BytesIfPresent(registerFile);
    const std::string directoryBytes = BytesIfPresent(DestInfoPath(workDir));
    const std::vector<JobListRow> rows = SheetRows(registerBytes, query);
    const std::size_t steps = 2 * rows.size();
    ShownLines shown;
    ReadShownLines(shown, ReportFolder(workDir), rows, query, progress, steps);
    NamedFields named;
    QuoteNamedFields(named, shown.search, directoryBytes);
    ExportFile file(path);
    WriteCsvLines(file, rows, shown, named, query, progress, steps);
    file.Commit();
    return {shown.tally.Days(), shown.tally.All()};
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
