#include "client/reports/report_detail.h"

#include "client/reports/destination_names.h"
#include "client/reports/report_text.h"
#include "client/shell/atomic_file.h"
#include "client/shell/textrules.h"

namespace orufax::reports {

std::vector<DetailRow> DetailRows(std::string_view reportBytes, std::string_view directoryBytes, DetailView view) {
    return std::move(DetailRowsOfReports({reportBytes}, directoryBytes, view).front());
}

std::vector<std::vector<DetailRow>> DetailRowsOfReports(const std::vector<std::string_view>& reports,
                                                        std::string_view directoryBytes, DetailView view) {
    std::vector<std::vector<ReportDestination>> shown(reports.size());
    std::vector<std::string> numbers;
    for (std::size_t r = 0; r < reports.size(); ++r) {
        for (auto& d : ReadReportDestinations(reports[r])) {
            if (d.status.empty()) continue;  // a line that ends before its status code
            const bool delivered = IsDelivered(d.status);
            if (view == DetailView::Delivered && !delivered) continue;
            if (view == DetailView::Failed && delivered) continue;
            numbers.push_back(d.faxNumber);
            shown[r].push_back(std::move(d));
        }
    }
    const auto names = LookupDestinationNames(directoryBytes, numbers);

    std::vector<std::vector<DetailRow>> out(reports.size());
    std::size_t named = 0;
    for (std::size_t r = 0; r < reports.size(); ++r) {
        auto& rows = out[r];
        rows.reserve(shown[r].size());
        for (std::size_t i = 0; i < shown[r].size(); ++i) {
            const ReportDestination& d = shown[r][i];
            DetailRow row;
            row.number = std::to_string(i + 1);
            row.name = names[named++];
            row.faxNumber = FormatFaxNumber(d.faxNumber);
            row.completionTime = d.completionTime;
            row.status = StatusText(d.status);
            row.failed = !IsDelivered(d.status);
            row.waiting = d.status == "INPR" || d.status == "PEND";
            rows.push_back(std::move(row));
        }
    }
    return out;
}

std::filesystem::path ReportFilePath(const std::filesystem::path& workDir, const std::string& jobNumber) {
    return workDir / "Report" / (jobNumber + ".txt");
}

void StoreReportText(const std::filesystem::path& workDir, const std::string& jobNumber, std::string_view text) {
    const auto file = ReportFilePath(workDir, jobNumber);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The report fetch downloads into the same folder and holds no lock a second writer
    // could share: both writers hold an flock on their partial file instead, so a partial
    // file nobody holds was left by a killed one.
    RemoveLeftDownloads(file.parent_path());
    WriteFileAsDownload(file, JoinLines(SplitLines(text)));
}

std::vector<DetailRow> ReportDetailView(const std::filesystem::path& workDir, const std::string& jobNumber,
                                        DetailView view) {
    const auto report = ReportFilePath(workDir, jobNumber);
    std::error_code ec;
    if (!std::filesystem::exists(report, ec)) return {};
    const std::string reportBytes = ReadFileBytes(report);
    const auto directory = workDir / "Report" / "DestInfo.ini";
    const std::string directoryBytes = std::filesystem::exists(directory, ec) ? ReadFileBytes(directory) : std::string();
    return DetailRows(reportBytes, directoryBytes, view);
}

}  // namespace orufax::reports
