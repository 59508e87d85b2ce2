#pragma once
// The delivery sheet: a day's (or a period's) fax jobs with their destinations and delivery
// states, for printing, a PDF or a spreadsheet. Its rows are the report window's own: the
// job list's rows of the register and, per job, the detail grid's rows of its report, with
// names from the destination directory. Building it reads files and writes none.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/errors.h"
#include "client/reports/job_list.h"
#include "client/reports/report_detail.h"

namespace orufax::reports {

struct SheetQuery {
    // The job list's date filter ("YYYY/MM" or "YYYY/MM/DD"), or, when empty, the days
    // from `from` to `to` ("YYYY/MM/DD", both included).
    std::string date;
    std::string from, to;
    std::string typeCode;     // "" for every job, else a two-letter code
    bool failedOnly = false;  // only destinations that were not delivered, and their jobs
    std::string job;          // when set: this one job, whatever the date and type
};

struct SheetJob {
    JobListRow row;  // as the job list shows it: 0 job number or "전송중", 1 time, 2-4 counts, 6 type
    bool reported = false;                // its report file was read
    std::vector<DetailRow> destinations;  // as the detail grid shows them (failed view with failedOnly)
};

struct SheetTotals {
    std::string day;  // "YYYY/MM/DD"; empty for the whole sheet
    std::size_t jobs = 0, destinations = 0, delivered = 0, failed = 0, waiting = 0;
};

struct Sheet {
    std::vector<SheetJob> jobs;     // in the job list's order
    std::vector<SheetTotals> days;  // one per day, earliest first; every job of the day counts
    SheetTotals all;
};

// Asked between jobs with how many of how many are done; false stops the work, which then
// throws SheetCancelled.
using SheetProgress = std::function<bool(std::size_t done, std::size_t total)>;

class SheetCancelled : public Error {
public:
    SheetCancelled() : Error("cancelled") {}
};

// A date text of the sheet: "YYYY/MM/DD" (or, with `monthAllowed`, "YYYY/MM") of a real day.
bool IsSheetDate(std::string_view text, bool monthAllowed);

// `readReport(job)` gives the bytes of a job's report file, or nullopt when it has none.
Sheet BuildSheet(std::string_view registerBytes, std::string_view directoryBytes,
                 const std::function<std::optional<std::string>(const std::string&)>& readReport,
                 const SheetQuery& query, const SheetProgress& progress = {});

// The same from a working folder's files: the register `registerFile`, "Report/<job>.txt",
// "Report/DestInfo.ini" (missing: empty names). Throws FileError when a file that exists
// cannot be read.
Sheet ReadSheet(const std::filesystem::path& workDir, const std::filesystem::path& registerFile,
                const SheetQuery& query, const SheetProgress& progress = {});

// What a sheet counts, without its rows.
struct SheetCounts {
    std::vector<SheetTotals> days;  // as Sheet::days
    SheetTotals all;
};

// The sheet as a spreadsheet file: UTF-8 with a byte-order mark, one header row, every
// field quoted, lines ended by CR LF; one line per destination (a job without destination
// rows gets one line of its own with the destination fields empty). A cell that begins
// with "=", "+", "-", "@", a tab or a carriage return is led by "'", so that a spreadsheet
// program shows it instead of computing it. The rows are ReadSheet's, made straight from
// the folder's files without building them (a long sheet spends most of its time building
// them). Written whole or not at all: a cancel or a failure leaves any older file as it
// was. The progress counts two steps a job: its report read, its lines made.
SheetCounts ExportSheetCsv(const std::filesystem::path& file, const std::filesystem::path& workDir,
                           const std::filesystem::path& registerFile, const SheetQuery& query,
                           const SheetProgress& progress = {});

// Texts of the sheet's heading (UTF-8): the period ("2026/12/16", "2026/12", "2026/12/01 ~
// 2026/12/16", or the job number) and the type ("모든전송건" or the type's name).
std::string SheetPeriodText(const SheetQuery& query);
std::string SheetTypeText(const SheetQuery& query);

}  // namespace orufax::reports
