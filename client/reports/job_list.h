#pragma once
// The rows of the report window's job list, as `orufax-cli reports list` prints them:
// the register's lines, last first, that match a date and a type filter.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orufax::reports {

struct JobListRow {
    // 0 job number (or "전송중" while the key is a file name), 1 send time, 2 total,
    // 3 succeeded, 4 failed, 5 origin (hidden), 6 type name, 7 the key as stored (hidden).
    std::array<std::string, 8> cells;
    bool resend = false;  // origin of more than one character: the job number in blue
};

// The type filter of a drop-down choice: "" for every job, else the two-letter code.
enum class JobTypeFilter { All, SalesSlip, Invoice, Settlement, Shipping };
std::string TypeFilterCode(JobTypeFilter filter);

// The shown name of a type code, or the code itself when it has none.
std::string TypeCodeName(std::string_view code);

// `dateFilter` is "YYYY/MM" or "YYYY/MM/DD" as the window builds it from its lists;
// `typeCode` is "" or a two-letter code. Texts are CP949 bytes.
std::vector<JobListRow> JobListRows(std::string_view registerBytes, std::string_view dateFilter,
                                    std::string_view typeCode);

}  // namespace orufax::reports
