/*
 * Turns one line of an FTP LIST answer into an FtpListEntry. The Unix form is tried first and the
 * DOS form second, each on a fresh entry. A line that fits neither comes back holding only its raw
 * text.
 */
#include "platform/ftp_list.h"

#include <array>
#include <charconv>
#include <vector>

namespace orufax::net {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits off the first `count` blank-separated fields; `rest` is what follows the
// blanks after the last of them (the name, which may itself hold blanks).
bool SplitFields(std::string_view line, std::size_t count, std::vector<std::string_view>& fields,
                 std::string_view& rest) {
    // Example with count 8: "-rw-r--r-- 1 u g 120 Mar 5 10:30 a b.txt" gives eight fields and rest
    // "a b.txt". It fails when the line ends before `count` fields or when no name follows them.
    std::size_t pos = 0;
    fields.clear();
    while (fields.size() < count) {
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos == line.size()) return false;
        std::size_t end = pos;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    // Exactly one separating run of blanks before the name; a name may begin with a blank
    // only on servers that pad with one blank, which the common forms do not.
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    rest = line.substr(pos);
    return !rest.empty();
}

template <typename T>
bool ToNumber(std::string_view text, T& value) {
    // The whole text must be a number: "12a", an empty string or a negative value for an unsigned
    // type fail.
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::optional<unsigned> MonthNumber(std::string_view name) {
    static const std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    if (name.size() != 3) return std::nullopt;
    std::string lower;
    // Upper-case ASCII letters are lowered, so "Mar", "MAR" and "mar" all give 3.
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (unsigned i = 0; i < kMonths.size(); ++i)
        if (lower == kMonths[i]) return i + 1;
    return std::nullopt;
}

std::optional<std::chrono::minutes> ParseClock(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    unsigned hour = 0, minute = 0;
    if (!ToNumber(text.substr(0, colon), hour) || !ToNumber(text.substr(colon + 1), minute))
        return std::nullopt;
    // "10:30" gives 630 minutes; "24:00" and "9:60" are refused.
    if (hour > 23 || minute > 59) return std::nullopt;
    return std::chrono::hours(hour) + std::chrono::minutes(minute);
}

bool ParseUnix(std::string_view line, year_month_day today, FtpListEntry& entry) {
    // perms links owner group size month day year-or-time name
    std::vector<std::string_view> f;
    std::string_view name;
    if (!SplitFields(line, 8, f, name)) return false;
    const std::string_view perms = f[0];
    // The first letter is the file type; only a listing whose first field has at least ten
    // characters and a known type letter is taken as Unix.
    if (perms.size() < 10 || std::string_view("-dlbcps").find(perms[0]) == std::string_view::npos)
        return false;
    std::uint64_t size = 0;
    auto mon = MonthNumber(f[5]);
    unsigned dom = 0;
    if (!ToNumber(f[4], size) || !mon || !ToNumber(f[6], dom) || dom < 1 || dom > 31) return false;
    year_month_day date;
    std::optional<std::chrono::minutes> clock;
    if (f[7].find(':') != std::string_view::npos) {
        clock = ParseClock(f[7]);
        if (!clock) return false;
        int y = static_cast<int>(today.year());
        date = year_month_day{year{y}, month{*mon}, day{dom}};
        // A listing without a year shows files of the last six months; a date after today
        // belongs to last year (a day of slack for servers in another time zone).
        if (std::chrono::sys_days(date) > std::chrono::sys_days(today) + std::chrono::days(1))
            date = year_month_day{year{y - 1}, month{*mon}, day{dom}};
    } else {
        int y = 0;
        // A year field must lie between 1900 and 9999.
        if (!ToNumber(f[7], y) || y < 1900 || y > 9999) return false;
        date = year_month_day{year{y}, month{*mon}, day{dom}};
    }
    // Catches impossible days such as "Feb 30", since the day was only checked to be 1 to 31.
    if (!date.ok()) return false;
    if (perms[0] == 'l') {
        auto arrow = name.find(" -> ");
        // A link's name "x -> target" keeps only "x".
        if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    entry.name = std::string(name);
    entry.is_directory = perms[0] == 'd';
    entry.size = size;
    entry.date = date;
    entry.time_of_day = clock;
    return true;
}

bool ParseDos(std::string_view line, FtpListEntry& entry) {
    // mm-dd-yy[yy]  hh:mmAM|PM  <DIR>|size  name
    std::vector<std::string_view> f;
    std::string_view name;
    if (!SplitFields(line, 3, f, name)) return false;
    const std::string_view d = f[0];
    if (d.size() != 8 && d.size() != 10) return false;
    if (d[2] != '-' || d[5] != '-') return false;
    unsigned mon = 0, dom = 0;
    int y = 0;
    if (!ToNumber(d.substr(0, 2), mon) || !ToNumber(d.substr(3, 2), dom) || !ToNumber(d.substr(6), y))
        return false;
    // Two-digit years below 70 are taken as 20xx and the rest as 19xx: "69" gives 2069, "70" gives
    // 1970.
    if (d.size() == 8) y += y < 70 ? 2000 : 1900;
    std::string_view t = f[1];
    if (t.size() < 6) return false;
    std::string_view suffix = t.substr(t.size() - 2);
    bool pm = suffix == "PM" || suffix == "pm";
    bool am = suffix == "AM" || suffix == "am";
    if (!pm && !am) return false;
    auto clock = ParseClock(t.substr(0, t.size() - 2));
    if (!clock) return false;
    auto hours = std::chrono::floor<std::chrono::hours>(*clock);
    if (hours.count() < 1 || hours.count() > 12) return false;
    // 12AM becomes 0:00, 12PM stays 12:00, and 1PM becomes 13:00.
    if (am && hours.count() == 12) *clock -= std::chrono::hours(12);
    if (pm && hours.count() != 12) *clock += std::chrono::hours(12);
    year_month_day date{year{y}, month{mon}, day{dom}};
    if (!date.ok()) return false;
    if (f[2] == "<DIR>") {
        // A directory leaves `size` at its default.
        entry.is_directory = true;
    } else {
        std::uint64_t size = 0;
        if (!ToNumber(f[2], size)) return false;
        entry.size = size;
    }
    entry.name = std::string(name);
    entry.date = date;
    entry.time_of_day = clock;
    return true;
}

}  // namespace

FtpListEntry ParseFtpListLine(std::string_view line, std::chrono::year_month_day today) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    FtpListEntry entry;
    entry.raw = std::string(line);
    FtpListEntry parsed = entry;
    // The DOS attempt starts again from a copy that holds only the raw line.
    if (ParseUnix(line, today, parsed) || (parsed = entry, ParseDos(line, parsed))) return parsed;
    return entry;
}

}  // namespace orufax::net
