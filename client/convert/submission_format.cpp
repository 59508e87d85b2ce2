/*
 * Builds submission file names from a local timestamp and writes and reads amounts with thousands
 * separators.
 */
#include "client/convert/submission_format.h"

#include <cstdint>
#include <cstdio>

#include "client/core/textrules.h"
#include "client/os/clock.h"

namespace orufax::convert {

LocalDateTime LocalNow() {
    std::time_t now = std::time(nullptr);
    const std::tm tm = os::LocalTime(now);
    // std::tm counts years from 1900 and months from 0, hence the two corrections.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string FormatStamp(const LocalDateTime& t) {
    char buf[32];
    // The double modulo keeps the two-digit year non-negative even for a year below zero.
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02d", ((t.year % 100) + 100) % 100, t.month, t.day,
                  t.hour, t.minute, t.second);
    return buf;
}

std::string SubmissionFileName(std::string_view typeCode, const LocalDateTime& t) {
    std::string name(typeCode);
    name += '_';
    name += FormatStamp(t);
    name += ".csv";
    return name;
}

void AppendAmount(std::string& out, std::int32_t value) {
    // Widened to 64 bits so that negating INT32_MIN cannot overflow; it prints as -2,147,483,648.
    std::int64_t v = value;
    if (v < 0) {
        out.push_back('-');
        v = -v;
    }
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(digits[i]);
        // digits holds the number least significant first, so commas follow the digits at indexes
        // 6 and 3: 1234567 gives 1,234,567.
        if (i > 0 && i % 3 == 0) out.push_back(',');
    }
}

std::string FormatAmount(std::int32_t value) {
    std::string out;
    AppendAmount(out, value);
    return out;
}

std::optional<std::int32_t> ParseAmount(std::string_view text) {
    const auto v = ParseDecimal(text, INT32_MIN, INT32_MAX);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

}  // namespace orufax::convert
