#pragma once
// Merging a job's report into the job register: the job's submission line (keyed by the
// submission file's name) becomes a line keyed by the job number, with the report's counts.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/textrules.h"
#include "client/reports/report_text.h"

namespace orufax::reports {

// Merges one report's summary into the register held in memory. Lines that hold the
// submission file's name, and a line that an earlier merge of the same job wrote (first
// field the job number, origin empty), are replaced by the new line; a resend line is
// never touched. When no line was replaced the line is added, unless the register holds a
// ".tif" line. Returns whether the list changed; a report without its start line or
// without a ".xip" user file name changes nothing.
bool MergeReport(SortedLineList& registerLines, const std::string& jobNumber, const ReportSummary& summary);

// The same over the files of a working folder: reads "Report/<job>.txt" (none: nothing to
// do) and rewrites the register only when the merge changed it. Throws FileError or
// RegisterError with the file's name when a file cannot be read or written.
bool ReportAdd(const std::filesystem::path& registerPath, const std::filesystem::path& reportFile,
               const std::string& jobNumber);

// Several merges, in order, with one read and at most one write of the register. Returns
// whether the register changed.
bool MergeReportsIntoRegister(const std::filesystem::path& registerPath,
                              const std::vector<std::pair<std::string, ReportSummary>>& merges);

}  // namespace orufax::reports
