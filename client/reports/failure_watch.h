#pragma once
// The report watch: the reports are fetched in the background as the report window
// fetches them, and destinations that failed, and jobs whose report has not come hours
// after they were sent, are announced to the clerk - each of them once. What was
// announced is kept in a line file of the working folder under its own lock, so that
// neither a restart nor a second program on the same folder (OruFax and
// `orufax-cli reports watch`) announces it again.
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/reports/desktop_notice.h"
#include "client/reports/report_fetch.h"

namespace orufax::reports {

// Texts CP949, as the detail grid shows them.
struct FailedDestination {
    std::string name;       // from the destination directory; empty when not found
    std::string faxNumber;  // with dashes
    std::string status;     // the Korean status text
};

struct NewFailure {
    enum class Kind {
        Failed,  // destinations that the report gives as not delivered
        Late,    // no report the given hours after the job was sent
    };
    Kind kind = Kind::Failed;
    std::string key;                              // the job number; a late job's submission file name
    std::string sendTime;                         // as the job list shows it: "YYYY/MM/DD HH:MM"
    std::string typeName;                         // as the job list shows it; empty on a resend's line
    std::vector<FailedDestination> destinations;  // Failed only, in the report's order
};

// The record's lines. Each names one thing announced:
//   "F," job "," fax number     a failed destination (the number as the report prints it)
//   "L," submission file name   a late job
//   "S," job "," total "," succeeded "," failed
//                               a job whose report was read with these counts in the
//                               register, held no destination still on its way, and whose
//                               every failure is announced: it is not read again until
//                               its counts change
using AnnouncedLines = std::set<std::string>;

// The report of a job (its bytes, valid until the next call), or nullopt when there is none.
using ReportReader = std::function<std::optional<std::string_view>(const std::string& job)>;

struct FailureScan {
    std::vector<NewFailure> jobs;     // failures first, then late jobs; each newest first
    std::vector<std::string> record;  // the lines to add to the record for them
};

// What is new in the register and its reports against what was announced. A destination
// still on its way ("전송중", "대기중") is no failure yet. A late job is a register line
// still waiting for its report (its key the submission file name) sent `lateHours` or
// more before `now`; `lateHours` 0 finds none.
FailureScan FindNewFailures(std::string_view registerBytes, const ReportReader& readReport,
                            std::string_view directoryBytes, const AnnouncedLines& announced,
                            std::chrono::local_seconds now, int lateHours);

// The record of the account `id` in the working folder: "Report/Announced_<key>.ini", the
// key as the job register's.
std::filesystem::path AnnouncedPath(const std::filesystem::path& workDir, const std::string& id);

// How long a program waits for another one to finish with the record.
inline constexpr std::chrono::seconds kAnnouncedLockWait{10};

// Finds what is new in the working folder's register, reports and directory and adds it
// to the record, all under the record's lock, so that two programs never announce the
// same failure. The record is written before anything is returned: a failure is rather
// not announced than announced twice. Throws FileError (LockError) naming the file.
std::vector<NewFailure> AnnounceNewFailures(const std::filesystem::path& workDir,
                                            const std::filesystem::path& registerPath,
                                            const std::filesystem::path& recordPath,
                                            std::chrono::local_seconds now, int lateHours);

// Failures announced where no notification service took the notice, and not yet seen in
// the report window, are kept in the record too ("U," and the line of each: "U,F,…" or
// "U,L,…"), so that a program started again shows their count until the report window is
// opened. Each takes the record's lock, waiting at most `wait`; they throw FileError
// (LockError) naming the file.
void MarkUnseen(const std::filesystem::path& recordPath, const std::vector<NewFailure>& jobs,
                std::chrono::milliseconds wait);
std::size_t UnseenCount(const std::filesystem::path& recordPath);
void ClearUnseen(const std::filesystem::path& recordPath, std::chrono::milliseconds wait);

// Texts of the watch (UTF-8).
namespace watch_text {
inline constexpr const char* kLate = "결과 지연";
inline constexpr const char* kAction = "결과리포트보기";
}  // namespace watch_text

// At most this many jobs are named in a notice, and this many destinations of a job.
inline constexpr std::size_t kNoticeJobs = 5;
inline constexpr std::size_t kNoticeNames = 3;

// How many things the jobs announce: their failed destinations and their late jobs.
std::size_t AnnouncedCount(const std::vector<NewFailure>& jobs);

// The desktop notice of new failures: a title with the counts, and a line per job (its type
// name, send time and failed destinations' names - the fax number where the directory has
// no name - or "결과 지연" and its submission file name), at most kNoticeJobs lines and then
// "외 N건".
DesktopNotice NoticeOf(const std::vector<NewFailure>& jobs);

// One row per failed destination and per late job, as `orufax-cli reports watch` prints
// them (CP949): job number, send time, type name, destination name, fax number, state text.
// A late job: its submission file name, its send time and type name, two empty fields,
// "결과 지연".
std::vector<std::array<std::string, 6>> WatchRows(const std::vector<NewFailure>& jobs);

// One round of the watch in the working folder.
struct WatchRoundInput {
    std::filesystem::path workDir;
    std::filesystem::path registerPath;
    std::filesystem::path recordPath;
    std::chrono::year_month_day today;  // the fetch's date for the mailbox files' age
    std::function<std::chrono::local_seconds()> now;
    int lateHours = 0;
    // How long the round waits for a send of the working folder to end before it gives
    // the round up: a fetch never runs beside a send.
    std::chrono::milliseconds sendWait{0};
    // Checked before each report and after the fetch; true ends the round without announcing.
    std::function<bool()> cancelled;
};

struct WatchRoundOutcome {
    bool sendRunning = false;  // a send held the working folder: nothing was done
    bool cancelled = false;
    FetchOutcome fetch;
    std::vector<NewFailure> found;
    std::string failure;  // the record could not be read or written: nothing was announced
};

// Waits for no send to hold the working folder, fetches the reports quietly (the report
// window's fetch and merge, with the same locks), then announces what is new. Late jobs are
// looked for only after a fetch that went through: a job is not late because the mailbox
// could not be reached.
WatchRoundOutcome RunWatchRound(ReportMailbox& mailbox, const WatchRoundInput& in);

}  // namespace orufax::reports
