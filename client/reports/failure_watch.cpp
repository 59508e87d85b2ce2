/*
 * Finds failed and late fax jobs and records each once. FindNewFailures reads job-list rows from
 * the register: a row whose key holds ".csv" may be a late job by its send time; any other row
 * with a nonzero failed count has its report read. The failed rows of all read reports are named
 * by one directory search. AnnounceNewFailures runs that scan under the record's file lock and
 * writes the merged record before returning. The "U," helpers edit the same record through
 * UpdateRecord, NoticeOf and WatchRows format the results, and RunWatchRound chains a fetch to an
 * announcement.
 */
#include "client/reports/failure_watch.h"

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/file_lock.h"
#include "client/core/job_register.h"
#include "client/core/settings.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/reports/job_list.h"
#include "client/reports/report_detail.h"
#include "client/submit/upload.h"

namespace orufax::reports {

namespace {

// "YYYY/MM/DD HH:MM" as the job list shows a send time; nullopt for anything else.
std::optional<std::chrono::local_seconds> SendMoment(std::string_view text) {
    // Only the exact layout passes: the year, month, day, hour and minute sit at offsets 0, 5, 8,
    // 11 and 14, four and then two digits long.
    if (text.size() != 16 || text[4] != '/' || text[7] != '/' || text[10] != ' ' || text[13] != ':')
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length) {
        // Every field shares one loose range, 0 to 9999 with no sign; hour and minute are narrowed
        // below, and month and day are left to year_month_day::ok.
        return ParseDecimal(text.substr(at, length), 0, 9999, DecimalSign::Refused);
    };
    const auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2);
    // A month of 13 or a 31st of a 30-day month passes here and is refused by date.ok() below.
    if (!y || !mo || !d || !h || !mi || *h > 23 || *mi > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*y)},
                                           std::chrono::month{static_cast<unsigned>(*mo)},
                                           std::chrono::day{static_cast<unsigned>(*d)}};
    if (!date.ok()) return std::nullopt;
    // A zone-less local moment, compared with `now`, which is local_seconds as well.
    return std::chrono::local_days{date} + std::chrono::hours{*h} + std::chrono::minutes{*mi};
}

// Converted once, on first use, and shared by every later call.
const std::string& LateTextCp949() {
    static const std::string text = Utf8ToCp949(watch_text::kLate);
    return text;
}

}  // namespace

FailureScan FindNewFailures(std::string_view registerBytes, const ReportReader& readReport,
                            std::string_view directoryBytes, const AnnouncedLines& announced,
                            std::chrono::local_seconds now, int lateHours) {
    FailureScan scan;
    // Lines new in this scan: `fresh` is true for a line neither announced before nor already
    // added, so a second call with the same line returns false.
    std::set<std::string> added;
    // A line goes into the record once, also when the register names its job twice.
    auto fresh = [&](const std::string& line) { return !announced.count(line) && added.insert(line).second; };

    struct Candidate {
        const JobListRow* row;
        std::string settled;
        // The loop that builds the failures reads the number of details[i][k] at
        // numbers[firstNumber + k].
        std::size_t firstNumber;  // of its rows' numbers in `numbers`
    };
    // `rows` is never changed after this, so the row pointers kept in `candidates` stay valid.
    const std::vector<JobListRow> rows = JobListRows(registerBytes, "", "");
    std::vector<Candidate> candidates;
    std::vector<std::vector<DetailRow>> details;
    std::vector<std::string> numbers;
    std::set<std::string> seenJobs;
    std::vector<NewFailure> late;
    for (const JobListRow& row : rows) {
        const std::string& key = row.cells[7];
        if (key.find(".csv") != std::string::npos) {
            if (lateHours <= 0) continue;
            const auto sent = SendMoment(row.cells[1]);
            // With lateHours 3 and a send at 10:00, the row is still skipped at 12:59 and becomes
            // late at 13:00.
            if (!sent || now - *sent < std::chrono::hours{lateHours}) continue;
            if (!fresh("L," + key)) continue;
            scan.record.push_back("L," + key);
            NewFailure f;
            f.kind = NewFailure::Kind::Late;
            f.key = key;
            f.sendTime = row.cells[1];
            f.typeName = row.cells[6];
            // Late jobs are kept apart so that they follow every failed job in scan.jobs.
            late.push_back(std::move(f));
            continue;
        }
        // A job's register line says how many of its destinations failed; only then is
        // its report read.
        if (!IsUsableJobNumber(key) || Trim(row.cells[4]) == "0" || !seenJobs.insert(key).second) continue;
        std::string settled =
            "S," + key + "," + Trim(row.cells[2]) + "," + Trim(row.cells[3]) + "," + Trim(row.cells[4]);
        // The same counts were settled before: every failure of this job is already announced, so
        // its report is not read.
        if (announced.count(settled)) continue;
        const auto report = readReport(key);
        if (!report) continue;
        // firstNumber is taken before UnnamedDetailRows adds this job's numbers to `numbers`.
        candidates.push_back({&row, std::move(settled), numbers.size()});
        details.push_back(UnnamedDetailRows(*report, DetailView::Failed, numbers));
    }
    // The directory is searched once for every job's numbers.
    NameDetailRows(directoryBytes, numbers, details);

    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        NewFailure f;
        f.key = c.row->cells[7];
        f.sendTime = c.row->cells[1];
        f.typeName = c.row->cells[6];
        // A destination still on its way keeps the job unsettled, so its "S," line is withheld and
        // the report is read again next round.
        bool waiting = false;
        for (std::size_t k = 0; k < details[i].size(); ++k) {
            const DetailRow& d = details[i][k];
            if (d.waiting) {
                waiting = true;
                continue;
            }
            // The record key uses the number collected from the report, not the
            // FailedDestination's faxNumber.
            const std::string line = "F," + f.key + "," + numbers[c.firstNumber + k];
            if (!fresh(line)) continue;
            scan.record.push_back(line);
            f.destinations.push_back({d.name, d.faxNumber, d.status});
        }
        if (!waiting && fresh(c.settled)) scan.record.push_back(c.settled);
        if (!f.destinations.empty()) scan.jobs.push_back(std::move(f));
    }
    for (auto& f : late) scan.jobs.push_back(std::move(f));
    return scan;
}

// Drops the first four bytes of the register's file name and puts "Announced_" before the rest.
std::filesystem::path AnnouncedPath(const std::filesystem::path& workDir, const std::string& id) {
    // The register's own name with its prefix replaced: the same key, the same encoding.
    const std::string registerName = RegisterPath(workDir, id).filename().string();
    return ReportFolder(workDir) / ("Announced_" + registerName.substr(4));
}

std::vector<NewFailure> AnnounceNewFailures(const std::filesystem::path& workDir,
                                            const std::filesystem::path& registerPath,
                                            const std::filesystem::path& recordPath,
                                            std::chrono::local_seconds now, int lateHours) {
    std::error_code ec;
    // A folder that cannot be made is not reported here; the lock or the write fails instead.
    std::filesystem::create_directories(recordPath.parent_path(), ec);
    // Held from the reading of the record to its writing: a second program finds what the
    // first one announced, never the same new failures.
    FileLock lock(FileLock::Beside(recordPath), "결과 알림 기록 " + recordPath.filename().string(),
                  kAnnouncedLockWait);
    RemoveLeftTemporaries(recordPath);
    AnnouncedLines announced;
    if (const auto bytes = ReadFileBytesIfPresent(recordPath))
        for (auto& line : SplitLines(*bytes)) announced.insert(std::move(line));
    // A missing register or directory reads as empty; an empty register gives no rows and so
    // nothing new.
    const std::string registerBytes = ReadFileBytesIfPresent(registerPath).value_or("");
    const std::string directoryBytes = ReadFileBytesIfPresent(DestInfoPath(workDir)).value_or("");
    FolderFileReader reports(ReportFolder(workDir));
    const FailureScan scan = FindNewFailures(
        registerBytes,
        [&](const std::string& job) {
            return reports.ReadIfPresent(ReportFilePath(workDir, job).filename().string());
        },
        directoryBytes, announced, now, lateHours);
    // Nothing new leaves the record file untouched.
    if (scan.record.empty()) return {};
    for (const auto& line : scan.record) announced.insert(line);
    // The whole set is written, so the record comes out sorted and without duplicates.
    WriteLineFile(recordPath, std::vector<std::string>(announced.begin(), announced.end()));
    return scan.jobs;
}

namespace {

// Reads the record, lets `change` change its lines and writes it back when it did, under
// the record's lock.
template <class Change>
void UpdateRecord(const std::filesystem::path& recordPath, std::chrono::milliseconds wait, Change change) {
    std::error_code ec;
    std::filesystem::create_directories(recordPath.parent_path(), ec);
    FileLock lock(FileLock::Beside(recordPath), "결과 알림 기록 " + recordPath.filename().string(), wait);
    RemoveLeftTemporaries(recordPath);
    AnnouncedLines lines;
    if (const auto bytes = ReadFileBytesIfPresent(recordPath))
        for (auto& line : SplitLines(*bytes)) lines.insert(std::move(line));
    // The record is rewritten only when `change` reports a change.
    if (change(lines)) WriteLineFile(recordPath, std::vector<std::string>(lines.begin(), lines.end()));
}

}  // namespace

void MarkUnseen(const std::filesystem::path& recordPath, const std::vector<NewFailure>& jobs,
                std::chrono::milliseconds wait) {
    UpdateRecord(recordPath, wait, [&](AnnouncedLines& lines) {
        bool changed = false;
        for (const auto& f : jobs) {
            // The insert comes before `|| changed`, so it runs even once `changed` is already
            // true.
            if (f.kind == NewFailure::Kind::Late) changed = lines.insert("U,L," + f.key).second || changed;
            for (const auto& d : f.destinations)
                changed = lines.insert("U,F," + f.key + "," + d.faxNumber).second || changed;
        }
        return changed;
    });
}

// Reads without the lock; a missing record counts 0.
std::size_t UnseenCount(const std::filesystem::path& recordPath) {
    std::size_t n = 0;
    if (const auto bytes = ReadFileBytesIfPresent(recordPath))
        ForEachLineView(*bytes, [&](std::string_view line) { n += line.starts_with("U,"); });
    return n;
}

void ClearUnseen(const std::filesystem::path& recordPath, std::chrono::milliseconds wait) {
    std::error_code ec;
    // A missing record means nothing to clear: no folder or lock file is made.
    if (!std::filesystem::exists(recordPath, ec)) return;
    UpdateRecord(recordPath, wait, [](AnnouncedLines& lines) {
        return std::erase_if(lines, [](const std::string& line) { return line.starts_with("U,"); }) > 0;
    });
}

std::size_t AnnouncedCount(const std::vector<NewFailure>& jobs) {
    std::size_t n = 0;
    // A late job counts as one; a failed job counts its destinations.
    for (const auto& f : jobs) n += f.kind == NewFailure::Kind::Late ? 1 : f.destinations.size();
    return n;
}

DesktopNotice NoticeOf(const std::vector<NewFailure>& jobs) {
    std::size_t failed = 0, late = 0;
    for (const auto& f : jobs) {
        if (f.kind == NewFailure::Kind::Late)
            ++late;
        else
            failed += f.destinations.size();
    }
    DesktopNotice notice;
    notice.actionLabel = watch_text::kAction;
    // With 2 failed destinations and 1 late job the title is "팩스 전송 실패 2곳, 결과 지연 1건"; with only
    // the late job it is "팩스 결과 지연 1건".
    if (failed > 0) notice.title = "팩스 전송 실패 " + std::to_string(failed) + "곳";
    if (late > 0)
        notice.title += (failed > 0 ? ", 결과 지연 " : "팩스 결과 지연 ") + std::to_string(late) + "건";
    auto text = [](const std::string& cp949) { return Cp949ToUtf8ForDisplay(cp949); };
    // With 7 jobs, the first 5 get a line and "외 2건" follows them.
    for (std::size_t i = 0; i < jobs.size() && i < kNoticeJobs; ++i) {
        const NewFailure& f = jobs[i];
        std::string line = f.typeName.empty() ? "" : text(f.typeName) + " ";
        line += text(f.sendTime) + " ";
        if (f.kind == NewFailure::Kind::Late) {
            line += std::string(watch_text::kLate) + " " + text(f.key);
        } else {
            // With 5 failed destinations, three names are listed and " 외 2곳" is added; a
            // destination without a name shows its fax number.
            for (std::size_t k = 0; k < f.destinations.size() && k < kNoticeNames; ++k) {
                const FailedDestination& d = f.destinations[k];
                line += (k ? ", " : "") + text(d.name.empty() ? d.faxNumber : d.name);
            }
            if (f.destinations.size() > kNoticeNames)
                line += " 외 " + std::to_string(f.destinations.size() - kNoticeNames) + "곳";
        }
        notice.body += (i ? "\n" : "") + line;
    }
    if (jobs.size() > kNoticeJobs) notice.body += "\n외 " + std::to_string(jobs.size() - kNoticeJobs) + "건";
    return notice;
}

std::vector<std::array<std::string, 6>> WatchRows(const std::vector<NewFailure>& jobs) {
    std::vector<std::array<std::string, 6>> rows;
    for (const auto& f : jobs) {
        if (f.kind == NewFailure::Kind::Late) {
            // A late job has no name or fax number; its state is the late text in CP949, like the
            // other rows' texts.
            rows.push_back({f.key, f.sendTime, f.typeName, "", "", LateTextCp949()});
            continue;
        }
        for (const auto& d : f.destinations)
            rows.push_back({f.key, f.sendTime, f.typeName, d.name, d.faxNumber, d.status});
    }
    return rows;
}

WatchRoundOutcome RunWatchRound(ReportMailbox& mailbox, const WatchRoundInput& in) {
    WatchRoundOutcome out;
    // With no cancel callback the round is never cancelled.
    auto cancelled = [&] { return in.cancelled && in.cancelled(); };
    try {
        // Only a look: the lock is given back at once, so that a send started during the
        // fetch is not kept waiting; the register's own lock keeps the two apart from here.
        submit::LockSubmissions(in.workDir, in.sendWait).Release();
    } catch (const LockError& e) {
        if (e.TimedOut()) {
            // A send outlasted sendWait: the round ends with nothing fetched or announced.
            out.sendRunning = true;
            return out;
        }
        // The lock file cannot be made: no send can run here either.
    }
    FetchHooks hooks;
    hooks.stopRequested = cancelled;
    out.fetch = ReportUpdate(mailbox, in.workDir, in.registerPath, in.today, hooks);
    if (cancelled()) {
        out.cancelled = true;
        return out;
    }
    // Only a connected fetch with no failure that was not stopped counts; otherwise lateHours 0 is
    // passed, which finds no late jobs.
    const bool fetched = out.fetch.connected && out.fetch.failure.empty() && !out.fetch.stopped;
    try {
        out.found = AnnounceNewFailures(in.workDir, in.registerPath, in.recordPath, in.now(),
                                        fetched ? in.lateHours : 0);
    } catch (const std::exception& e) {
        // Expected failures end the round with their text in out.failure; any other exception
        // propagates.
        if (!IsExpectedFailure(e)) throw;
        out.failure = e.what();
    }
    return out;
}

}  // namespace orufax::reports
