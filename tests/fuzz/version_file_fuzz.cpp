// The update's version file on any bytes, compared with the rule written out plainly:
// blanks and control characters cut off both ends, every CR LF pair removed, then a
// signed decimal that must fit in 32 bits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/update/update_rules.h"
#include "tests/fuzz/fuzz_body.h"

namespace {

std::optional<std::int32_t> Plain(std::string_view body) {
    while (!body.empty() && static_cast<unsigned char>(body.front()) <= 32) body.remove_prefix(1);
    while (!body.empty() && static_cast<unsigned char>(body.back()) <= 32) body.remove_suffix(1);
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            ++i;
            continue;
        }
        text += body[i];
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    const std::string limit = negative ? "2147483648" : "2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return std::nullopt;
    long long value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    orufax::fuzz::Check(orufax::update::ParseVersionFile(body) == Plain(body),
                        "ParseVersionFile agrees with the plain rule");
    return 0;
}
