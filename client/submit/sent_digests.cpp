/*
 * Writes and reads the sent-record file as tab-separated lines of hex digest, UTC moment and name.
 * Every field is checked on the way in and out, so a line that is written can be read back, and a
 * damaged line parses to nullopt. FindRecentSend reads the file under a shared lock and scans it
 * after the lock is released. AddSentRecords checks the new records first, then, under the
 * writer's lock, keeps only the old lines that still parse and are young enough, appends the new
 * ones and rewrites the file whole.
 */
#include "client/submit/sent_digests.h"

#include <cstdio>
#include <stdexcept>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"
#include "client/core/textrules.h"

namespace orufax::submit {

namespace {

using namespace std::chrono;

// Far longer than any digest we write; a longer token is not one of ours.
constexpr std::size_t kMaxDigest = 128;
// Submission names are some twenty bytes; this only keeps a damaged line from being taken.
constexpr std::size_t kMaxName = 255;

// Only lower-case hex is accepted: "ab12" passes, "AB12" does not, which keeps digest comparison a
// plain string equality.
bool IsDigest(std::string_view d) {
    if (d.empty() || d.size() > kMaxDigest) return false;
    for (char c : d)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Bytes below 0x20 (tab, CR and LF among them) and DEL are refused, so a name cannot split a line
// or a field. The unsigned cast lets bytes of 0x80 and above, as in UTF-8 names, through; as
// signed chars they would be negative and refused.
bool IsName(std::string_view n) {
    if (n.empty() || n.size() > kMaxName) return false;
    for (char c : n)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

std::string MomentText(sys_seconds t) {
    // floor rather than truncation keeps the time of day non-negative even for moments before
    // 1970.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    // The remainder after midnight gives the clock time: 3725 s yields 01:02:05.
    const hh_mm_ss<seconds> hms{t - day};
    char text[64];
    // For four-digit years this gives exactly the 20 characters ParseMoment requires.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                  static_cast<long>(hms.seconds().count()));
    return text;
}

// Exactly "YYYY-MM-DDTHH:MM:SSZ" with a real date and time.
std::optional<sys_seconds> ParseMoment(std::string_view s) {
    // Fixed positions of the separators: any shorter, longer or differently punctuated text is
    // refused before a digit is read.
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != 'Z')
        return std::nullopt;
    // Gives -1 on any non-digit so one sign check covers all fields; at most four digits, so no
    // overflow.
    auto number = [&](std::size_t at, std::size_t len) -> int {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (s[i] < '0' || s[i] > '9') return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const int y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2),
              se = number(17, 2);
    // A second of 60 is refused, so a leap second is not read.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || se < 0 || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() turns away impossible dates such as month 13 or day 31 of a 30-day month.
    if (!ymd.ok()) return std::nullopt;
    return sys_days{ymd} + hours{h} + minutes{mi} + seconds{se};
}

std::string LockWhat(const std::filesystem::path& file) {
    return "보낸 팩스 기록 파일 " + file.filename().string();
}

}  // namespace

std::string SentRecordLine(const SentRecord& record) {
    if (!IsDigest(record.digest)) throw std::invalid_argument("a sent record's digest is not lower-case hex");
    if (!IsName(record.name))
        throw std::invalid_argument("a sent record's name is empty or holds a control byte: " + record.name);
    return record.digest + '\t' + MomentText(record.sentAt) + '\t' + record.name;
}

// The name is everything after the second tab, so a third tab lands in the name and IsName refuses
// the line.
std::optional<SentRecord> ParseSentRecord(std::string_view line) {
    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return std::nullopt;
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return std::nullopt;
    const std::string_view digest = line.substr(0, tab1);
    const std::string_view moment = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view name = line.substr(tab2 + 1);
    if (!IsDigest(digest) || !IsName(name)) return std::nullopt;  // a tab in the name is a control byte
    const auto at = ParseMoment(moment);
    if (!at) return std::nullopt;
    return SentRecord{std::string(digest), *at, std::string(name)};
}

std::optional<SentRecord> FindRecentSend(const std::filesystem::path& file, std::string_view digest,
                                         sys_seconds now) {
    std::optional<std::string> bytes;
    {
        // The lock file is made beside the record file, so its folder must be there; a
        // folder that is not has no records either.
        std::error_code ec;
        // An error from exists counts as a missing folder, so the call returns none rather than
        // throwing.
        if (!std::filesystem::exists(file.parent_path(), ec)) return std::nullopt;
        // The shared lock lives only in this block: it covers the read, and the parsing below runs
        // after it is released.
        FileLock lock(FileLock::Beside(file), LockWhat(file), kSentDigestsLockWait, FileLock::Kind::Shared);
        bytes = ReadFileBytesIfPresent(file);
    }
    if (!bytes) return std::nullopt;
    std::optional<SentRecord> latest;
    ForEachLineView(*bytes, [&](std::string_view line) {
        auto record = ParseSentRecord(line);
        // A record dated after now gives a negative difference and so stays in the window; one
        // sent 25 hours ago is skipped.
        if (!record || record->digest != digest || now - record->sentAt > kDuplicateWindow) return;
        // With >= a later line of equal moment wins, and new lines are appended at the end of the
        // file.
        if (!latest || record->sentAt >= latest->sentAt) latest = std::move(record);
    });
    return latest;
}

void AddSentRecords(const std::filesystem::path& file, const std::vector<SentRecord>& records,
                    sys_seconds now) {
    std::vector<std::string> added;
    for (const auto& r : records)
        added.push_back(SentRecordLine(r));  // all checked before the file is touched
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        throw FileError("보낸 팩스 기록 폴더를 만들지 못했습니다.",
                        file.parent_path().string() + ": " + ec.message());
    // Taken without the Shared kind the readers use, so no reader sees the file half rewritten.
    FileLock lock(FileLock::Beside(file), LockWhat(file), kSentDigestsLockWait);
    RemoveLeftTemporaries(file);
    std::vector<std::string> kept;
    if (auto bytes = ReadFileBytesIfPresent(file))
        ForEachLineView(*bytes, [&](std::string_view line) {
            auto record = ParseSentRecord(line);
            // Lines are kept byte for byte. Unparseable lines and those older than seven days are
            // dropped; future-dated ones are kept.
            if (record && now - record->sentAt <= kSentRecordsKept) kept.emplace_back(line);
        });
    for (auto& line : added) kept.push_back(std::move(line));
    // The whole file is rewritten from `kept`, so dropped lines vanish with this write.
    WriteLineFile(file, kept);
}

}  // namespace orufax::submit
