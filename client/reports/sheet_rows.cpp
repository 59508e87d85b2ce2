#include "client/reports/sheet_rows.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "client/core/atomic_file.h"
#include "client/reports/report_fetch.h"

namespace orufax::reports::sheet {

bool Digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

unsigned Number(std::string_view digits) {
    unsigned n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return n;
}

std::size_t Count(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!Digits(text) || text.size() > 9) return 0;
    return Number(text);
}

namespace {

// The day of a job list row: the date part of its send time ("YYYY/MM/DD HH:MM").
std::string DayOf(const JobListRow& row) { return row.cells[1].substr(0, 10); }

void Add(SheetTotals& to, const SheetTotals& from) {
    to.jobs += from.jobs;
    to.destinations += from.destinations;
    to.delivered += from.delivered;
    to.failed += from.failed;
    to.waiting += from.waiting;
}

}  // namespace

void CountDestination(SheetTotals& t, bool delivered, bool waiting) {
    ++t.destinations;
    if (delivered)
        ++t.delivered;
    else if (waiting)
        ++t.waiting;
    else
        ++t.failed;
}

void Tally::AddJob(const JobListRow& row, const SheetTotals& job) {
    Add(days_[DayOf(row)], job);
    Add(all_, job);
}

std::vector<SheetTotals> Tally::Days() const {
    std::vector<SheetTotals> out;
    for (const auto& [day, totals] : days_) {
        out.push_back(totals);
        out.back().day = day;
    }
    return out;
}

SheetTotals UnreportedJob(const JobListRow& row) {
    SheetTotals t;
    t.jobs = 1;
    t.destinations = t.waiting = Count(row.cells[2]);
    return t;
}

bool MayHaveReport(const std::string& key) {
    return key.find(".csv") == std::string::npos && IsUsableServiceName(key);
}

std::string BytesIfPresent(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec) ? ReadFileBytes(file) : std::string();
}

namespace {

// A job may stand in the register more than once: a resend line and, once its report has
// come, the new job's own merged line (or two merges of one job with different send
// times). Every such line names the same report, so the sheet keeps one of them, the
// job's own line where it has one, and each destination counts once.
std::vector<JobListRow> OneRowPerJob(std::vector<JobListRow> rows) {
    std::unordered_map<std::string_view, std::size_t> kept;
    std::vector<bool> drop(rows.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!MayHaveReport(rows[i].cells[7])) continue;
        auto [at, first] = kept.emplace(rows[i].cells[7], i);
        if (first) continue;
        any = true;
        std::size_t& keep = at->second;
        if (rows[keep].resend && !rows[i].resend) {
            drop[keep] = true;
            keep = i;
        } else {
            drop[i] = true;
        }
    }
    if (!any) return rows;
    std::vector<JobListRow> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!drop[i]) out.push_back(std::move(rows[i]));
    return out;
}

}  // namespace

std::vector<JobListRow> SheetRows(std::string_view registerBytes, const SheetQuery& query) {
    if (!query.job.empty()) {
        for (auto& row : JobListRows(registerBytes, "", ""))
            if (row.cells[7] == query.job) return {std::move(row)};
        JobListRow row;  // a job the register does not hold (yet): its number alone
        row.cells[0] = row.cells[7] = query.job;
        return {std::move(row)};
    }
    if (!query.date.empty()) return OneRowPerJob(JobListRows(registerBytes, query.date, query.typeCode));
    std::vector<JobListRow> rows;
    for (auto& row : JobListRows(registerBytes, "", query.typeCode)) {
        const std::string day = DayOf(row);
        if (day.size() == 10 && day >= query.from && day <= query.to) rows.push_back(std::move(row));
    }
    return OneRowPerJob(std::move(rows));
}

}  // namespace orufax::reports::sheet
