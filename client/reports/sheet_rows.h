#pragma once
// What the delivery sheet's ways of making share: the register's rows that a query names
// (each job once), how a job and its destinations count, the totals by day.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/reports/delivery_sheet.h"
#include "client/reports/job_list.h"

namespace orufax::reports::sheet {

bool Digits(std::string_view text);
unsigned Number(std::string_view digits);
// A count of the register as a number; a text that is not one counts as nothing.
std::size_t Count(std::string_view text);

inline bool Ask(const SheetProgress& progress, std::size_t done, std::size_t total) {
    return !progress || progress(done, total);
}

// One destination in a job's totals.
void CountDestination(SheetTotals& t, bool delivered, bool waiting);

// The totals of the days and of the whole sheet, a job at a time.
class Tally {
public:
    void AddJob(const JobListRow& row, const SheetTotals& job);
    SheetTotals All() const { return all_; }
    std::vector<SheetTotals> Days() const;

private:
    std::map<std::string, SheetTotals> days_;
    SheetTotals all_;
};

// A job without a report yet: every destination of it is still waiting.
SheetTotals UnreportedJob(const JobListRow& row);

// A waiting job's key is its submission file; "전송중" names no report.
bool MayHaveReport(const std::string& key);

// The file's bytes; empty when it does not exist.
std::string BytesIfPresent(const std::filesystem::path& file);

// The job list's rows that the query names, each job once.
std::vector<JobListRow> SheetRows(std::string_view registerBytes, const SheetQuery& query);

}  // namespace orufax::reports::sheet
