// A delivery report of any bytes: its summary, its destination rows by every view, and
// its merge into a small register, checked against what the rules promise.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/textrules.h"
#include "client/reports/report_detail.h"
#include "client/reports/report_merge.h"
#include "client/reports/report_text.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;
namespace r = orufax::reports;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto summary = r::ReadReportSummary(bytes);
    Check(!summary.started || (bytes.find("SOLVANE") != std::string_view::npos &&
                               bytes.find("REPORT") != std::string_view::npos),
          "a start line needs both words");
    Check(summary.started || (summary.userFile.empty() && summary.sent.empty()),
          "nothing taken before the start");

    const auto destinations = r::ReadReportDestinations(bytes);
    for (const auto& d : destinations) {
        Check(d.status.size() <= 4 && d.completionTime.size() <= 11 && d.faxNumber.size() <= 16,
              "field widths");
        Check(d.faxNumber.find(' ') == std::string::npos, "fax number without blanks");
    }
    // The directory is the report itself: any bytes as names.
    const auto all = r::DetailRows(bytes, bytes, r::DetailView::All);
    const auto ok = r::DetailRows(bytes, bytes, r::DetailView::Delivered);
    const auto failed = r::DetailRows(bytes, bytes, r::DetailView::Failed);
    Check(all.size() == ok.size() + failed.size(), "the two views split the whole");
    for (std::size_t i = 0; i < all.size(); ++i)
        Check(all[i].number == std::to_string(i + 1), "numbered from 1");
    for (const auto& row : ok) Check(!row.failed, "delivered view");
    for (const auto& row : failed) Check(row.failed, "failed view");

    // Merged twice into a register: no line of the register is lost but the ones the merge
    // replaces, and the second merge changes nothing - where the counts are as a report
    // prints them (plain ASCII). Counts with blanks or commas inside, or ending in a lead
    // byte, are kept "exactly as found", and the register's field split then reads such a
    // line as other fields: a report that garbled cannot be merged idempotently by the rules.
    orufax::SortedLineList reg({"WP_070105143012.csv,2007/01/05_14:30,4,0,0,,WP",
                                "12345678,2007/01/04_10:00,1,1,0,,JS",
                                "23456789,2007/01/06_10:00,1,0,0,12345678", "x"});
    r::MergeReport(reg, "12345678", summary);
    const auto once = reg.Lines();
    auto plain = [](const std::string& count) {
        const std::string t = orufax::Trim(count);
        for (unsigned char c : t)
            if (c <= 32 || c >= 127 || c == ',' || c == '"') return false;
        return true;
    };
    if (plain(summary.sent) && plain(summary.cancelled) && plain(summary.total)) {
        Check(!r::MergeReport(reg, "12345678", summary), "a second merge changes nothing");
        Check(reg.Lines() == once, "the register after a second merge");
    }
    bool resendKept = false, otherKept = false;
    for (const auto& l : once) {
        resendKept = resendKept || l == "23456789,2007/01/06_10:00,1,0,0,12345678";
        otherKept = otherKept || l == "x";
    }
    Check(resendKept && otherKept, "lines of other jobs stay");
    for (std::size_t i = 1; i < once.size(); ++i)
        Check(orufax::CompareLines(once[i - 1], once[i]) < 0, "sorted");
    return 0;
}
