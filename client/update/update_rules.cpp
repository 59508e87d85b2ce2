#include "client/update/update_rules.h"

#include <limits>

namespace orufax::update {

namespace {

// Only ASCII letters fold: the program's locale must not change what a name matches.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsBlankOrControl(unsigned char c) { return c <= 32; }

// A signed decimal that fits in 32 bits, and nothing else.
std::optional<std::int32_t> ParseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::optional<std::int32_t> ParseVersionFile(std::string_view body) {
    std::size_t begin = 0, end = body.size();
    while (begin < end && IsBlankOrControl(static_cast<unsigned char>(body[begin]))) ++begin;
    while (end > begin && IsBlankOrControl(static_cast<unsigned char>(body[end - 1]))) --end;
    std::string text;
    text.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (body[i] == '\r' && i + 1 < end && body[i + 1] == '\n') {
            ++i;
            continue;
        }
        text += body[i];
    }
    return ParseInt32(text);
}

std::optional<std::int32_t> VersionFromCaption(std::string_view caption) {
    std::string digits;
    for (char c : caption)
        if (c >= '0' && c <= '9') digits += c;
    return ParseInt32(digits);
}

std::string RegularProgramName() { return "OruFax" + std::string(kProgramSuffix); }

std::string TemporaryProgramName() { return "OruFax_temp" + std::string(kProgramSuffix); }

Replacement DecideReplacement(std::string_view runningName, bool temporaryExists) {
    if (AsciiLower(runningName) == AsciiLower(TemporaryProgramName())) return Replacement::InstallSelf;
    return temporaryExists ? Replacement::RemoveTemporary : Replacement::Nothing;
}

}  // namespace orufax::update
