#include "client/reports/report_detail.h"

#include "client/reports/destination_names.h"
#include "client/reports/report_text.h"
#include "client/shell/atomic_file.h"
#include "client/shell/textrules.h"

namespace orufax::reports {

std::vector<DetailRow> DetailRows(std::string_view reportBytes, std::string_view directoryBytes, DetailView view) {
    std::vector<ReportDestination> shown;
    for (auto& d : ReadReportDestinations(reportBytes)) {
        if (d.status.empty()) continue;  // a line that ends before its status code
        const bool delivered = IsDelivered(d.status);
        if (view == DetailView::Delivered && !delivered) continue;
        if (view == DetailView::Failed && delivered) continue;
        shown.push_back(std::move(d));
    }
    std::vector<std::string> numbers;
    numbers.reserve(shown.size());
    for (const auto& d : shown) numbers.push_back(d.faxNumber);
    const auto names = LookupDestinationNames(directoryBytes, numbers);

    std::vector<DetailRow> rows;
    rows.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        DetailRow r;
        r.number = std::to_string(i + 1);
        r.name = names[i];
        r.faxNumber = FormatFaxNumber(shown[i].faxNumber);
        r.completionTime = shown[i].completionTime;
        r.status = StatusText(shown[i].status);
        r.failed = !IsDelivered(shown[i].status);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::filesystem::path ReportFilePath(const std::filesystem::path& workDir, const std::string& jobNumber) {
    return workDir / "Report" / (jobNumber + ".txt");
}

void StoreReportText(const std::filesystem::path& workDir, const std::string& jobNumber, std::string_view text) {
    const auto file = ReportFilePath(workDir, jobNumber);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    WriteFileAtomic(file, JoinLines(SplitLines(text)));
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
