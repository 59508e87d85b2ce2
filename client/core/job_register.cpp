/*
 * Keeps the job register, a text file of comma-separated job lines each ended by CR LF, and
 * answers whether it holds a job. RegisterLine turns a job's fields into a checked line and reads
 * a line back; SubmissionLine builds the line of an uploaded file. AddRegisterLines checks every
 * line first, creates the file through EnsureRegister, takes the lock beside it, reads the whole
 * file, then either re-sorts it or merges the new lines in, and replaces it with WriteFileAtomic
 * while still holding the lock. RegisterHoldsJob reads without the lock and looks only at each
 * line's first field.
 */
#include "client/core/job_register.h"

#include <algorithm>
#include <optional>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"
#include "client/core/textrules.h"
#include "client/os/file.h"

namespace orufax {

void EnsureRegister(const std::filesystem::path& path) {
    std::error_code ec;
    // An error from create_directories is overwritten by the open's own code, so only the open
    // decides the outcome.
    if (std::filesystem::exists(path, ec)) return;
    std::filesystem::create_directories(path.parent_path(), ec);
    os::File::Open(path, {.access = os::OpenOptions::Access::Write, .create = os::OpenOptions::Create::New},
                   ec);
    // file_exists means another writer created the register between the check and the open, which
    // counts as success.
    if (!ec || ec == std::errc::file_exists) return;
    throw RegisterError("cannot create the job register " + path.string() + ": " + ec.message());
}

// Takes pairs of digits from the bare name: with the digits 2403151230 the result is
// 2024/03/15_12:30, while with only five digits (24031) the third piece has one digit and the last
// two are empty, giving 2024/03/1_:.
std::string SubmissionSendTime(const std::string& fileName) {
    std::string base = std::filesystem::path(fileName).filename().string();
    std::string d = DigitsOnly(base);
    auto piece = [&](std::size_t at) { return at < d.size() ? d.substr(at, 2) : std::string(); };
    return "20" + piece(0) + "/" + piece(2) + "/" + piece(4) + "_" + piece(6) + ":" + piece(8);
}

// Bytes 0 to 32 (controls and space), 127, comma and double quote are refused; bytes from 128 up,
// such as CP949 lead and trail bytes, pass, and so does an empty value.
bool IsRegisterFieldText(std::string_view value) {
    for (unsigned char c : value)
        if (c <= 32 || c == ',' || c == '"' || c == 127) return false;
    return true;
}

bool IsUsableJobNumber(std::string_view job) {
    // Refuses what would let "Report/<job>.txt" name a folder step: ".", any "..", and either
    // slash; the field rules then apply as well.
    if (job.empty() || job == "." || job.find("..") != std::string_view::npos) return false;
    if (job.find_first_of("/\\") != std::string_view::npos) return false;
    return IsRegisterFieldText(job);
}

namespace {
void CheckField(const std::string& value, const char* name) {
    if (!IsRegisterFieldText(value))
        throw RegisterError(std::string("a job register field (") + name + ") cannot hold \"" + value + "\"");
}
}  // namespace

std::string RegisterLine::ToText() const {
    // Every field is checked, TypeCode too, even when hasTypeCode is false and it is left out of
    // the text.
    CheckField(JobKey, "job");
    CheckField(SendTime, "time");
    CheckField(Total, "total");
    CheckField(Succeeded, "succeeded");
    CheckField(Failed, "failed");
    CheckField(Origin, "origin");
    CheckField(TypeCode, "type code");
    // Comes after the field checks, so a line with a bad field reports that field first.
    if (JobKey.empty()) throw RegisterError("a job register line needs a job");
    std::string out = JobKey + "," + SendTime + "," + Total + "," + Succeeded + "," + Failed + "," + Origin;
    if (hasTypeCode) out += "," + TypeCode;
    return out;
}

// Fields missing from the text read as empty and any past the seventh are dropped; hasTypeCode
// records whether a seventh existed, so a six-field line written again by ToText stays six fields.
RegisterLine RegisterLine::Parse(const std::string& text) {
    auto f = Split(text, ',');
    RegisterLine l;
    auto at = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    l.JobKey = at(0);
    l.SendTime = at(1);
    l.Total = at(2);
    l.Succeeded = at(3);
    l.Failed = at(4);
    l.Origin = at(5);
    l.TypeCode = at(6);
    l.hasTypeCode = f.size() >= 7;
    return l;
}

RegisterLine SubmissionLine(const std::string& fileName, int destinations) {
    std::string base = std::filesystem::path(fileName).filename().string();
    RegisterLine l;
    l.JobKey = base;
    l.SendTime = SubmissionSendTime(base);
    l.Total = std::to_string(destinations);
    l.Succeeded = "0";
    l.Failed = "0";
    // The first two characters of the bare name, or fewer when the name is shorter; an empty name
    // yields a line that ToText refuses.
    l.TypeCode = base.substr(0, 2);
    return l;
}

std::vector<bool> AddRegisterLines(const std::filesystem::path& path,
                                   const std::vector<RegisterLine>& lines) {
    // Every line is checked before the register is touched.
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (const auto& l : lines) texts.push_back(l.ToText());
    std::vector<bool> stored(texts.size(), false);
    EnsureRegister(path);
    // The lock sits in an optional so that its construction can be wrapped to turn a LockError
    // into a RegisterError; it is released when the function returns, on every path, the early
    // return of the re-sort included.
    std::optional<FileLock> lock;
    try {
        lock.emplace(FileLock::Beside(path), "작업 기록 파일 " + path.filename().string(), kRegisterLockWait);
    } catch (const LockError& e) {
        throw RegisterError(e.what());
    }
    RemoveLeftTemporaries(path);
    try {
        std::string bytes = ReadFileBytes(path);
        std::vector<std::string_view> old = SplitLineViews(bytes);
        bool strictlySorted = true;
        // Equal neighbours also count as unsorted, so a register holding a duplicate line takes
        // the full sort.
        for (std::size_t i = 1; i < old.size() && strictlySorted; ++i)
            strictlySorted = CompareLines(old[i - 1], old[i]) < 0;
        if (!strictlySorted) {
            // A register written in another order (an older version's): sort it whole.
            SortedLineList list(std::vector<std::string>(old.begin(), old.end()));
            // Each answer is what Insert reports against a list that already holds all the old
            // lines.
            for (std::size_t i = 0; i < texts.size(); ++i) stored[i] = list.Insert(texts[i]);
            list.Save(path);
            return stored;
        }
        // The usual case: merge the new lines into the sorted file in one pass.
        auto less = [](std::string_view a, std::string_view b) { return CompareLines(a, b) < 0; };
        SortedLineList added;
        // A line is stored only when it is new within the batch and absent from the old lines;
        // binary_search with the same CompareLines order is valid because the old lines were just
        // found strictly sorted.
        for (std::size_t i = 0; i < texts.size(); ++i)
            stored[i] = added.Insert(texts[i]) &&
                        !std::binary_search(old.begin(), old.end(), std::string_view(texts[i]), less);
        const auto& add = added.Lines();
        // A register as this program writes it (every line ended by CR LF, nothing else)
        // is copied in runs between the new lines instead of line by line.
        const char* base = bytes.data();
        bool canonical = true;
        for (std::size_t i = 0; i < old.size() && canonical; ++i) {
            const char* end = old[i].data() + old[i].size();
            const char* next = i + 1 < old.size() ? old[i + 1].data() : base + bytes.size();
            // Each line must end exactly two bytes before the next one starts (or before the
            // buffer's end, for the last) and those two bytes must be CR LF; the length test comes
            // first, so end[0] is never read past the buffer. An empty register is canonical.
            canonical = next == end + 2 && end[0] == '\r' && end[1] == '\n';
        }
        std::string out;
        // Room for the old bytes, a CR LF per old line when they must be re-ended, and about 64
        // bytes per new line; only a reserve, so longer lines still fit.
        out.reserve(bytes.size() + old.size() * 2 + add.size() * 64);
        auto putOld = [&](std::size_t from, std::size_t to) {
            if (from >= to) return;
            if (canonical) {
                const char* first = old[from].data();
                // In the canonical case the run from the first line to the CR LF after the last is
                // one contiguous block of the buffer, copied with a single append.
                const char* last = old[to - 1].data() + old[to - 1].size() + 2;
                out.append(first, static_cast<std::size_t>(last - first));
                return;
            }
            for (std::size_t i = from; i < to; ++i) {
                out.append(old[i]);
                out.append("\r\n");
            }
        };
        std::size_t from = 0;
        for (const auto& line : add) {
            // Searching from `from` relies on the added lines coming out in ascending order: with
            // old A,C,E and new B,D the output is A, B, C, D, E.
            auto at = std::lower_bound(old.begin() + static_cast<long>(from), old.end(),
                                       std::string_view(line), less);
            std::size_t to = static_cast<std::size_t>(at - old.begin());
            putOld(from, to);
            from = to;
            // An equal line stays as the register has it.
            if (at == old.end() || CompareLines(*at, line) != 0) {
                out.append(line);
                out.append("\r\n");
            }
        }
        // The old lines after the last new one.
        putOld(from, old.size());
        WriteFileAtomic(path, out);
    } catch (const FileError& e) {
        throw RegisterError(std::string("the job register could not be updated: ") + e.what());
    }
    return stored;
}

bool AddRegisterLine(const std::filesystem::path& path, const RegisterLine& line) {
    return AddRegisterLines(path, {line}).front();
}

bool RegisterHoldsJob(const std::filesystem::path& path, std::string_view fileName) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const FileError&) {
        // Whoever writes the register next meets the same problem and reports it.
        return false;
    }
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::string_view line : SplitLineViews(bytes)) {
        // A line matches when its first fileName.size() bytes equal fileName with a-z folded and
        // the next byte, if any, is a comma or a space: "FX1.txt" matches "fx1.TXT,..." but not
        // "FX1.txt2,...". Every line is scanned; no order is assumed.
        if (line.size() < fileName.size()) continue;
        if (line.size() > fileName.size() && line[fileName.size()] != ',' && line[fileName.size()] != ' ')
            continue;
        bool same = true;
        for (std::size_t i = 0; i < fileName.size() && same; ++i) same = fold(line[i]) == fold(fileName[i]);
        if (same) return true;
    }
    return false;
}

}  // namespace orufax
