/*
 * Builds the delivery sheet in two passes over the register's job rows. The first pass reads each
 * job's report into unnamed detail rows, collecting destination numbers into one shared list; a
 * single NameDetailRows call over the directory then names every job's rows. The second pass
 * counts each job, feeds the tally and moves rows into the sheet. Progress is asked before each
 * job and once after the last, and a false answer throws SheetCancelled. ReadSheet only supplies
 * the bytes from the working folder.
 */
#include "client/reports/delivery_sheet.h"

#include <chrono>
#include <optional>
#include <utility>

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/working_folder.h"
#include "client/reports/report_text.h"
#include "client/reports/sheet_rows.h"

namespace orufax::reports {

using namespace sheet;

bool IsSheetDate(std::string_view text, bool monthAllowed) {
    using namespace std::chrono;
    // The length test comes first, so text[4], text[7] and the substrings stay in range. Example:
    // "2026/13" fails ym.ok(), and "2026/02/30" fails on the day.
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
        // Rows that MayHaveReport rejects, or whose readReport gives nullopt, keep reported false
        // and are counted from their row instead.
        if (!MayHaveReport(key)) continue;
        if (auto bytes = readReport(key)) {
            // `numbers` is shared by every job and given, with `destinations`, to NameDetailRows
            // afterwards, so all reports must be read before naming.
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
        // The tally is fed before the failed filter below, so the day totals count every
        // destination even when failedOnly drops some.
        if (reported[i]) {
            t.jobs = 1;
            for (const DetailRow& d : destinations[i]) CountDestination(t, !d.failed, d.waiting);
        } else {
            t = UnreportedJob(rows[i]);
        }
        tally.AddJob(rows[i], t);

        SheetJob job;
        // rows[i] and destinations[i] are moved from here and not used again.
        job.row = std::move(rows[i]);
        job.reported = reported[i];
        job.destinations = std::move(destinations[i]);
        if (query.failedOnly) {
            // The detail grid's "실패보기": every destination that was not delivered,
            // numbered from 1 without gaps.
            std::erase_if(job.destinations, [](const DetailRow& d) { return !d.failed; });
            for (std::size_t k = 0; k < job.destinations.size(); ++k)
                job.destinations[k].number = std::to_string(k + 1);
            // With failedOnly, a job with no failed destination is left out unless one job was
            // asked for. Example: three destinations, one failed, leaves that one numbered "1".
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

std::string SheetPeriodText(const SheetQuery& query) {
    if (!query.job.empty()) return "전송번호 " + Cp949ToUtf8ForDisplay(query.job);
    if (!query.date.empty()) return query.date;
    // Equal ends show once; otherwise "2026/12/01 ~ 2026/12/16".
    if (query.from == query.to) return query.from;
    return query.from + " ~ " + query.to;
}

std::string SheetTypeText(const SheetQuery& query) {
    // An empty type code stands for every job.
    if (query.typeCode.empty()) return "모든전송건";
    return Cp949ToUtf8ForDisplay(TypeCodeName(query.typeCode));
}

}  // namespace orufax::reports
