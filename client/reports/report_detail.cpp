/*
 * Builds the destination rows of fax jobs from report bytes, keeping the lines the view asks for
 * and naming them from the destination directory, and stores and reads report files in a working
 * folder. Naming is split from reading: UnnamedDetailRows appends each kept row's fax number to a
 * shared list, and NameDetailRows later hands out the looked-up names in that same order, so the
 * list and the rows must stay one-to-one. DetailRowsOfReports runs both steps over several reports
 * with a single directory search.
 */
#include "client/reports/report_detail.h"

#include <algorithm>

#include "client/core/atomic_file.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/reports/destination_names.h"
#include "client/reports/report_text.h"

namespace orufax::reports {

std::vector<DetailRow> DetailRows(std::string_view reportBytes, std::string_view directoryBytes,
                                  DetailView view) {
    // A batch of one report; its only entry is that report's rows.
    return std::move(DetailRowsOfReports({reportBytes}, directoryBytes, view).front());
}

std::vector<DetailRow> UnnamedDetailRows(std::string_view reportBytes, DetailView view,
                                         std::vector<std::string>& numbers) {
    std::vector<DetailRow> rows;
    const auto lines = ReadReportDestinationViews(reportBytes);
    rows.reserve(lines.size());
    // Growth doubles rather than matching each call's need exactly, so a caller adding one report
    // at a time does not reallocate numbers on every call.
    if (numbers.capacity() < numbers.size() + lines.size())
        numbers.reserve(std::max(2 * numbers.capacity(), numbers.size() + lines.size()));
    for (const ReportDestinationView& d : lines) {
        if (d.status.empty()) continue;  // a line that ends before its status code
        const bool delivered = IsDelivered(d.status);
        if (view == DetailView::Delivered && !delivered) continue;
        if (view == DetailView::Failed && delivered) continue;
        // A number is appended only for a row that is kept, which keeps numbers aligned with the
        // rows NameDetailRows walks.
        std::string& number = numbers.emplace_back(WithoutBlanks(d.faxField));
        DetailRow& row = rows.emplace_back();
        // The count of shown rows, so filtering renumbers: with the Failed view and failures on
        // the second and fourth lines, the rows are numbered 1 and 2.
        row.number = std::to_string(rows.size());
        row.faxNumber = FormatFaxNumber(number);
        row.completionTime = d.completionTime;
        row.status = StatusText(d.status);
        row.failed = !delivered;
        // A waiting row is also failed, since it is not delivered.
        row.waiting = d.status == "INPR" || d.status == "PEND";
    }
    return rows;
}

void NameDetailRows(std::string_view directoryBytes, const std::vector<std::string>& numbers,
                    std::vector<std::vector<DetailRow>>& rows) {
    auto names = LookupDestinationNames(directoryBytes, numbers);
    std::size_t named = 0;
    // Rows are walked job by job in the order their numbers were appended, so the named-th name
    // belongs to the named-th row.
    for (auto& job : rows)
        for (DetailRow& row : job) row.name = std::move(names[named++]);
}

std::vector<std::vector<DetailRow>> DetailRowsOfReports(const std::vector<std::string_view>& reports,
                                                        std::string_view directoryBytes, DetailView view) {
    std::vector<std::vector<DetailRow>> out;
    out.reserve(reports.size());
    std::vector<std::string> numbers;
    // Every report appends to the same numbers list, so the directory is searched once for all of
    // them.
    for (const std::string_view report : reports) out.push_back(UnnamedDetailRows(report, view, numbers));
    NameDetailRows(directoryBytes, numbers, out);
    return out;
}

std::filesystem::path ReportFilePath(const std::filesystem::path& workDir, const std::string& jobNumber) {
    return ReportFolder(workDir) / (jobNumber + ".txt");
}

void StoreReportText(const std::filesystem::path& workDir, const std::string& jobNumber,
                     std::string_view text) {
    const auto file = ReportFilePath(workDir, jobNumber);
    std::error_code ec;
    // The error is ignored here; a folder that cannot be made surfaces when the file is written.
    std::filesystem::create_directories(file.parent_path(), ec);
    // The report fetch downloads into the same folder and holds no lock a second writer
    // could share: both writers hold an flock on their partial file instead, so a partial
    // file nobody holds was left by a killed one.
    RemoveLeftDownloads(file.parent_path());
    // Splitting and rejoining the lines gives every line the CR LF ending the stored file uses.
    WriteFileAsDownload(file, JoinLines(SplitLines(text)));
}

std::vector<DetailRow> ReportDetailView(const std::filesystem::path& workDir, const std::string& jobNumber,
                                        DetailView view) {
    const auto report = ReportFilePath(workDir, jobNumber);
    std::error_code ec;
    // A missing report, or one whose existence cannot be checked, yields no rows.
    if (!std::filesystem::exists(report, ec)) return {};
    const std::string reportBytes = ReadFileBytes(report);
    const auto directory = DestInfoPath(workDir);
    const std::string directoryBytes =
        std::filesystem::exists(directory, ec) ? ReadFileBytes(directory) : std::string();
    return DetailRows(reportBytes, directoryBytes, view);
}

}  // namespace orufax::reports
