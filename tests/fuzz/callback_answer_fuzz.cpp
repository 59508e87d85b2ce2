// A reply-number answer of any bytes: the first byte picks the "RESULT" header, the rest
// is the body. Rows are the formatted lines; a formatted number holds digits and dashes
// only and keeps every digit of its line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/sms/sms_rules.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;
namespace s = orufax::sms;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::optional<std::string> results[] = {"OK", "NONE", "FAIL", std::nullopt};
    const auto& result = results[data[0] % 4];
    const auto answer = s::ReadCallbackAnswer(result, std::string(body.substr(0, 16)), body);
    if (!result || (*result != "OK" && *result != "NONE")) {
        Check(answer.kind == s::CallbackAnswer::Kind::Error, "anything else is an error");
        Check(answer.error == body.substr(0, 16), "the error text as sent");
        return 0;
    }
    if (*result == "NONE") {
        Check(answer.kind == s::CallbackAnswer::Kind::None && answer.lines.empty(), "no list");
        return 0;
    }
    const auto rows = s::CallbackRows(answer.lines);
    Check(rows.size() == answer.lines.size(), "one row a line");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& line = answer.lines[i];
        Check(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos,
              "no break in a line");
        std::string digits, shown;
        for (char c : line)
            if (c >= '0' && c <= '9') digits += c;
        for (char c : rows[i]) {
            Check((c >= '0' && c <= '9') || c == '-', "digits and dashes only");
            if (c != '-') shown += c;
        }
        Check(shown == digits, "every digit kept, in order");
        Check(rows[i].size() <= digits.size() + 2, "at most two dashes");
        // From 8 to 12 digits a number is always split into groups.
        Check(digits.size() < 8 || digits.size() > 12 || rows[i].size() > digits.size(), "grouped by dashes");
    }
    // The body is trimmed of blanks and control characters first: its first and last
    // lines begin and end with a visible byte.
    if (!answer.lines.empty()) {
        const std::string& first = answer.lines.front();
        const std::string& last = answer.lines.back();
        Check(!first.empty() && static_cast<unsigned char>(first.front()) > 32, "leading blanks trimmed");
        Check(!last.empty() && static_cast<unsigned char>(last.back()) > 32, "trailing blanks trimmed");
    }
    return 0;
}
