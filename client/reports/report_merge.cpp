#include "client/reports/report_merge.h"

#include <optional>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"
#include "client/core/job_register.h"
#include "client/core/textrules.h"

namespace orufax::reports {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A count of the report as the register keeps it: its digits, without the blanks around
// them; a text that is not a number is no count at all, as when the counts line is missing.
std::string CountField(std::string_view text) {
    const std::string count = Trim(text);
    for (char c : count)
        if (c < '0' || c > '9') return {};
    return count;
}

}  // namespace

bool MergeReport(SortedLineList& registerLines, const std::string& jobNumber, const ReportSummary& summary) {
    if (!summary.started || !Contains(summary.userFile, ".xip")) return false;
    const std::string n = RemoveEvery(summary.userFile, ".xip") + ".csv";
    const std::string base = std::filesystem::path(n).filename().string();
    RegisterLine mergedLine;
    mergedLine.JobKey = jobNumber;
    mergedLine.Total = CountField(summary.total);
    mergedLine.Succeeded = CountField(summary.sent);
    mergedLine.Failed = CountField(summary.cancelled);
    mergedLine.TypeCode = base.substr(0, 2);
    // Through the check every register line passes: a field that would split apart (a
    // blank, comma or quote in the job number, the type code or a kept send time) would
    // put the job's counts under the wrong columns, so such a report is not merged.
    auto merged = [&](const std::string& sendTime) -> std::optional<std::string> {
        mergedLine.SendTime = sendTime;
        try {
            return mergedLine.ToText();
        } catch (const RegisterError&) {
            return std::nullopt;
        }
    };

    std::vector<std::string> replacements;
    std::vector<std::size_t> replaced;
    bool tifLine = false;
    for (std::size_t i = registerLines.Size(); i-- > 0;) {
        const std::string& line = registerLines[i];
        bool replace = Contains(line, n);
        if (!replace) {
            if (Contains(line, ".tif")) tifLine = true;
            // A line an earlier merge of this job wrote: its counts may have changed since,
            // and keeping it would list the job twice.
            if (Contains(line, jobNumber)) {
                const auto fields = Split(line, ',');
                replace =
                    !fields.empty() && fields[0] == jobNumber && (fields.size() < 6 || fields[5].empty());
            }
        }
        if (!replace) continue;
        const auto fields = Split(line, ',');
        auto replacement = merged(fields.size() > 1 ? fields[1] : std::string());
        if (!replacement) return false;
        replacements.push_back(std::move(*replacement));
        replaced.push_back(i);
    }
    if (replaced.empty()) {
        if (tifLine) return false;
        auto added = merged(SubmissionSendTime(n));
        return added && registerLines.Insert(std::move(*added));
    }
    // A report merged again unchanged writes the very lines it replaces: the register
    // stays as it is, byte for byte.
    bool same = true;
    for (std::size_t k = 0; k < replaced.size() && same; ++k)
        same = registerLines[replaced[k]] == replacements[k];
    if (same) return false;
    for (std::size_t i : replaced) registerLines.RemoveAt(i);  // descending: earlier indexes stay valid
    for (auto& r : replacements) registerLines.Insert(std::move(r));
    return true;
}

bool MergeReportsIntoRegister(const std::filesystem::path& registerPath,
                              const std::vector<std::pair<std::string, ReportSummary>>& merges) {
    EnsureRegister(registerPath);
    // The merge reads, changes and rewrites the whole register: a send adding its line
    // meanwhile would otherwise be lost.
    std::optional<FileLock> lock;
    try {
        lock.emplace(FileLock::Beside(registerPath), "작업 기록 파일 " + registerPath.filename().string(),
                     kRegisterLockWait);
    } catch (const LockError& e) {
        throw RegisterError(e.what());
    }
    RemoveLeftTemporaries(registerPath);
    SortedLineList lines = SortedLineList::Load(registerPath);
    bool changed = false;
    for (const auto& [job, summary] : merges) changed = MergeReport(lines, job, summary) || changed;
    if (changed) lines.Save(registerPath);
    return changed;
}

bool ReportAdd(const std::filesystem::path& registerPath, const std::filesystem::path& reportFile,
               const std::string& jobNumber) {
    std::error_code ec;
    if (!std::filesystem::exists(reportFile, ec)) return false;
    return MergeReportsIntoRegister(registerPath,
                                    {{jobNumber, ReadReportSummary(ReadFileBytes(reportFile))}});
}

}  // namespace orufax::reports
