#pragma once
// Lines of an FTP detailed listing (LIST) in the two common forms:
//   Unix  "-rw-r--r--   1 user  group   1234 Dec 16 10:33 name"  (or "... Dec 16  2025 name")
//   DOS   "12-16-26  10:33AM             1234 name"              (or "<DIR>" for a folder)
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orufax::net {

struct FtpListEntry {
    std::string raw;   // the line as the server sent it, without its line end
    std::string name;  // empty when the line could not be parsed
    bool is_directory = false;
    std::optional<std::uint64_t> size;
    std::optional<std::chrono::year_month_day> date;
    std::optional<std::chrono::minutes> time_of_day;  // when the line gives hh:mm
};

// `today` fills in the year that a Unix line leaves out for recent files: the date is in
// the year of `today`, or in the year before when that would put it more than a day after
// `today`. A line in neither form keeps only `raw`.
FtpListEntry ParseFtpListLine(std::string_view line, std::chrono::year_month_day today);

// Today's date in local time, the year that Unix listings without one are read against.
std::chrono::year_month_day LocalToday();

}  // namespace orufax::net
