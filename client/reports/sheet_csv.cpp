// The delivery sheet as a spreadsheet file, made straight from the folder's files without
// building the sheet's rows.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/working_folder.h"
#include "client/reports/delivery_sheet.h"
#include "client/reports/destination_names.h"
#include "client/reports/report_fetch.h"
#include "client/reports/report_prefetch.h"
#include "client/reports/report_text.h"
#include "client/reports/sheet_rows.h"

namespace orufax::reports {

using namespace sheet;

namespace {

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
// says where it ended. Its room grows without being cleared first: every byte before the
// end said is one that was written.
class ByteBuffer {
public:
    char* Room(std::size_t n) {
        if (used_ + n > capacity_) Grow(used_ + n);
        return bytes_.get() + used_;
    }
    void Used(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }
    std::size_t Size() const { return used_; }
    std::string_view View(std::size_t from = 0, std::size_t to = std::string::npos) const {
        return std::string_view(bytes_.get(), used_).substr(from, to - from);
    }
    void Clear() { used_ = 0; }

private:
    void Grow(std::size_t need) {
        const std::size_t capacity = std::max(2 * capacity_, need);
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        if (used_ != 0) std::memcpy(bytes.get(), bytes_.get(), used_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0, used_ = 0;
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
    ReportTableReader table;
    std::string numbers;                // a report's numbers, one after another
    std::vector<std::uint64_t> hashes;  // and their hashes
    {
        // As many numbers as the register counts destinations, as a guess of the room.
        std::size_t expected = 0;
        for (const JobListRow& row : rows) expected += Count(row.cells[2]);
        s.search.Reserve(std::min<std::size_t>(expected, 1u << 20));
        s.lines.reserve(std::min<std::size_t>(expected, 1u << 20));
    }
    ReportPrefetch reports(reportFolder, rows);
    for (std::size_t i = 0; i < total; ++i) {
        if (!Ask(progress, i, steps)) throw SheetCancelled();
        s.first[i] = s.lines.size();
        const std::optional<std::string_view> bytes = reports.Take(i);
        if (!bytes) {
            s.tally.AddJob(rows[i], UnreportedJob(rows[i]));
            continue;
        }
        SheetTotals t;
        t.jobs = 1;
        // The report's numbers first, each asked for in the name search's table, then
        // added: one report's lookups wait for the memory together.
        numbers.clear();
        hashes.clear();
        for (const ReportDestinationView& d : table.Read(*bytes)) {
            if (d.status.empty()) continue;  // a line that ends before its status code
            const std::uint32_t status = s.statuses.Of(d.status);
            const bool delivered = s.statuses[status].delivered;
            CountDestination(t, delivered, s.statuses[status].waiting);
            // With failed-only, the detail grid's "실패보기": every destination not delivered.
            if (query.failedOnly && delivered) continue;
            const std::size_t from = numbers.size();
            for (const char c : d.faxField)
                if (c != ' ') numbers += c;
            const std::uint64_t hash = DestinationNameSearch::Hash(std::string_view(numbers).substr(from));
            s.search.Prefetch(hash);
            hashes.push_back(hash);
            ShownLine& line = s.lines.emplace_back();
            line.entry = static_cast<std::uint32_t>(numbers.size() - from);  // the number's length, for now
            line.status = status;
            line.timeLength = static_cast<std::uint8_t>(std::min(d.completionTime.size(), sizeof line.time));
            // An empty time may have no bytes behind it at all.
            if (line.timeLength != 0) std::memcpy(line.time, d.completionTime.data(), line.timeLength);
        }
        std::size_t from = 0;
        for (std::size_t k = s.first[i]; k < s.lines.size(); ++k) {
            const std::uint32_t length = s.lines[k].entry;
            s.lines[k].entry =
                s.search.Add(std::string_view(numbers).substr(from, length), hashes[k - s.first[i]]);
            from += length;
        }
        s.tally.AddJob(rows[i], t);
    }
    s.first[total] = s.lines.size();
}

// Each number's name and its number with dashes, converted and quoted once, whatever how
// many lines show it. The entries are quoted in two parts at once, the later ones on a
// thread of their own: entry e's fields end at to[e] in the part that holds it.
struct NamedFields {
    ByteBuffer parts[2];
    std::uint32_t split = 0;  // the first entry of the second part
    std::vector<std::size_t> to;

    std::string_view Of(std::uint32_t e) const {
        return parts[e >= split].View(e == 0 || e == split ? 0 : to[e - 1], to[e]);
    }
};

// Quotes entries [begin, end) into `part`.
void QuoteNames(ByteBuffer& part, std::vector<std::size_t>& to, const DestinationNameSearch& search,
                std::uint32_t begin, std::uint32_t end) {
    // Room for the most the part can take, asked for once: room not written to costs nothing,
    // a part grown by doubling is copied and cleared again and again.
    std::size_t most = 0;
    for (std::uint32_t e = begin; e < end; ++e)
        most += 6 + 4 * (search.NameSizeAtMost(e) + 2 * search.Number(e).size() + 2);
    part.Room(most);
    std::string name, fax;
    for (std::uint32_t e = begin; e < end; ++e) {
        name.clear();
        search.AppendName(name, e);
        fax.clear();
        AppendFaxNumber(fax, search.Number(e));
        char* p = part.Room(6 + 4 * (name.size() + fax.size()));
        p = PutQuoted(p, name);
        *p++ = ',';
        p = PutQuoted(p, fax);
        *p++ = ',';
        part.Used(p);
        to[e] = part.Size();
    }
}

void QuoteNamedFields(NamedFields& f, DestinationNameSearch& search, std::string_view directoryBytes) {
    search.Search(directoryBytes);
    const auto size = static_cast<std::uint32_t>(search.Size());
    f.to.assign(size, 0);
    // A few hundred names are quoted sooner than a thread is started.
    f.split = size < 1024 ? size : size / 2;
    std::future<void> later;
    if (f.split < size)
        later = std::async(std::launch::async, [&] { QuoteNames(f.parts[1], f.to, search, f.split, size); });
    QuoteNames(f.parts[0], f.to, search, 0, f.split);
    if (later.valid()) later.get();
}

// The file's bytes in parts, each written on a thread of its own while the next is made.
class PartWriter {
public:
    explicit PartWriter(ExportFile& file) : file_(file) {}
    ~PartWriter() {
        if (writing_.valid()) writing_.wait();
    }
    ByteBuffer& Part() { return making_; }
    // Hands the part made to be written; the next part begins empty.
    void Hand() {
        Finish();
        std::swap(making_, written_);
        making_.Clear();
        writing_ = std::async(std::launch::async, [this] { file_.Write(written_.View()); });
    }
    // Waits for the part handed last; throws what writing it threw.
    void Finish() {
        if (writing_.valid()) writing_.get();
    }

private:
    ExportFile& file_;
    ByteBuffer making_, written_;
    std::future<void> writing_;
};

// Writes the sheet's lines (progress steps rows.size() .. 2 * rows.size()) to the file a
// part at a time, never held whole.
void WriteCsvLines(ExportFile& file, const std::vector<JobListRow>& rows, const ShownLines& s,
                   const NamedFields& named, const SheetQuery& query, const SheetProgress& progress,
                   std::size_t steps) {
    const std::size_t total = rows.size();
    constexpr std::size_t kPart = 256 * 1024;
    PartWriter writer(file);
    ByteBuffer* out = &writer.Part();
    out->Used(Put(out->Room(kPart + 4096), kCsvHead));
    std::string job;
    for (std::size_t i = 0; i < total; ++i) {
        if (!Ask(progress, total + i, steps)) throw SheetCancelled();
        const std::size_t begin = s.first[i], end = s.first[i + 1];
        if (query.failedOnly && begin == end && query.job.empty()) continue;
        job.clear();
        AppendJobFields(job, rows[i]);
        if (begin == end) {
            char* p = out->Room(job.size() + kNoDestination.size());
            out->Used(Put(Put(p, job), kNoDestination));
            continue;
        }
        for (std::size_t k = begin; k < end; ++k) {
            const ShownLine& line = s.lines[k];
            const std::string_view fields = named.Of(line.entry);
            const std::string& status = s.statuses[line.status].quoted;
            char* p =
                out->Room(job.size() + 24 + fields.size() + 3 + 4 * sizeof line.time + status.size() + 2);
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
            out->Used(p);
            if (out->Size() >= kPart) {
                writer.Hand();
                out = &writer.Part();
            }
        }
    }
    if (!Ask(progress, steps, steps)) throw SheetCancelled();
    writer.Hand();
    writer.Finish();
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

}  // namespace orufax::reports
