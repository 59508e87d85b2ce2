#pragma once
// Reading the fax service's text report of one job: its summary (which submission file
// the job came from and its counts) and its table of destinations. The report is CP949
// text; every position below is a 1-based byte position, as the service prints it.
#include <string>
#include <string_view>
#include <vector>

namespace orufax::reports {

struct ReportSummary {
    bool started = false;  // a line with "SOLVANE" and "REPORT" was seen
    std::string userFile;  // the name the service holds the submission under (….xip)
    std::string sent;      // the counts exactly as found, blanks included
    std::string cancelled;
    std::string total;
};

// The summary lines honoured from the start line on; the last of several counts.
ReportSummary ReadReportSummary(std::string_view reportBytes);

struct ReportDestination {
    std::string status;          // the four characters of the status code (fewer near the end)
    std::string faxNumber;       // the number as printed, every space removed
    std::string completionTime;  // as printed
};

// Every destination line of the report's table, in order; a repeated page header restarts
// the column positions.
std::vector<ReportDestination> ReadReportDestinations(std::string_view reportBytes);

// A destination line's fields as they stand in the report's bytes: the status code, the
// sixteen bytes of the fax number with its blanks, the completion time.
struct ReportDestinationView {
    std::string_view status, faxField, completionTime;
};
std::vector<ReportDestinationView> ReadReportDestinationViews(std::string_view reportBytes);
// The same for one report after another, its lists kept between them.
class ReportTableReader {
public:
    // Valid until the next call.
    const std::vector<ReportDestinationView>& Read(std::string_view reportBytes);

private:
    std::vector<ReportDestinationView> lines_;
    std::vector<std::size_t> headers_, pageMarks_;
};
// The fax number of a destination line: its field with every blank removed.
std::string WithoutBlanks(std::string_view faxField);

// The Korean text of a status code, or the code itself when it is not a known one.
std::string StatusText(std::string_view code);
inline bool IsDelivered(std::string_view code) { return code == "SENT"; }

// The fax number with dashes, split by the area code "02" and the length.
std::string FormatFaxNumber(std::string_view digits);
// The same, appended to `out`.
void AppendFaxNumber(std::string& out, std::string_view digits);

}  // namespace orufax::reports
