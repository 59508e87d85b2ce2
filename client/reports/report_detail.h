#pragma once
// The destination rows of one job, as the report window's detail grid and
// `orufax-cli reports detail` show them.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orufax::reports {

enum class DetailView { All = 0, Delivered = 1, Failed = 2 };

struct DetailRow {
    std::string number;     // running number of the shown rows, from 1
    std::string name;       // from the destination directory; empty when not found
    std::string faxNumber;  // with dashes
    std::string completionTime;
    std::string status;    // Korean status text, or the code when unknown
    bool failed = true;    // shown in red: anything but delivered
    bool waiting = false;  // still on its way: "INPR" or "PEND"
};

// Rows of a report's destinations for `view`, names taken from the directory's bytes.
std::vector<DetailRow> DetailRows(std::string_view reportBytes, std::string_view directoryBytes,
                                  DetailView view);

// The rows of several reports against one directory, each report numbered from 1 as the
// grid numbers one job: the directory is searched once for every report's numbers.
std::vector<std::vector<DetailRow>> DetailRowsOfReports(const std::vector<std::string_view>& reports,
                                                        std::string_view directoryBytes, DetailView view);

// The same in two steps, for a caller that reads one report at a time: the rows of a
// report without their names, adding each row's number to `numbers`; then the names of
// every row of `rows` (in order, one for each of `numbers`) from one search of the directory.
std::vector<DetailRow> UnnamedDetailRows(std::string_view reportBytes, DetailView view,
                                         std::vector<std::string>& numbers);
void NameDetailRows(std::string_view directoryBytes, const std::vector<std::string>& numbers,
                    std::vector<std::vector<DetailRow>>& rows);

// The same from the files of a working folder ("Report/<job>.txt", "Report/DestInfo.ini").
// No report file: no rows. No directory: empty names. Throws FileError when a file that
// exists cannot be read.
std::vector<DetailRow> ReportDetailView(const std::filesystem::path& workDir, const std::string& jobNumber,
                                        DetailView view);

// Stores a live report's text as the job's report file: its lines, each ended by CR LF,
// replacing an older file whole; partial report files that no living writer holds (a
// killed live report or fetch left them) are removed first. Throws FileError naming the file.
void StoreReportText(const std::filesystem::path& workDir, const std::string& jobNumber,
                     std::string_view text);

std::filesystem::path ReportFilePath(const std::filesystem::path& workDir, const std::string& jobNumber);

}  // namespace orufax::reports
