/*
 * Implements the update rules that need no window: the version file, the signed manifest, the
 * version in the caption, the program names and the replacement decision. Each parser returns none
 * on any bad input and never throws. The version file, the manifest's version and the caption's
 * digits all go through ParseInt32, so all three accept the same signed 32-bit range.
 */
#include "client/update/update_rules.h"

#include <limits>
#include <vector>

namespace orufax::update {

namespace {

// Only ASCII letters fold: the program's locale must not change what a name matches.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Space and every byte below it; DEL and bytes from 128 up are kept, so they make the number fail.
bool IsBlankOrControl(unsigned char c) { return c <= 32; }

// A signed decimal that fits in 32 bits, and nothing else.
std::optional<std::int32_t> ParseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // A negative number may reach 2147483648 in magnitude, so "-2147483648" parses, while the
    // positive limit stops at 2147483647.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps the 64-bit value at most 21474836489, so it cannot
        // overflow; leading zeros pass, as "0002015" is 2015.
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
        // Only CR LF pairs inside the trimmed text are dropped: "20\r\n15" reads 2015, while a
        // lone CR stays and fails the parse.
        if (body[i] == '\r' && i + 1 < end && body[i + 1] == '\n') {
            ++i;
            continue;
        }
        text += body[i];
    }
    return ParseInt32(text);
}

std::optional<UpdateManifest> ParseManifest(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without LF makes the whole manifest none, and an empty text gives no lines,
        // which the count check then rejects.
        if (end == std::string_view::npos) return std::nullopt;  // every line ends
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    // Exactly four lines, so a trailing empty line makes five and fails.
    if (lines.size() != 4 || lines[0] != kManifestFormatLine) return std::nullopt;
    auto value = [&](std::size_t i, std::string_view name) -> std::optional<std::string_view> {
        const std::string_view line = lines[i];
        // "Version=" with nothing after passes here; the digit check below rejects the empty
        // value.
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != '=')
            return std::nullopt;
        return line.substr(name.size() + 1);
    };
    auto digits = [](std::string_view v) {
        // Twelve digits at most keep the size loop below 10^12, far from overflowing 64 bits; the
        // version's digits are range-checked again by ParseInt32.
        return !v.empty() && v.size() <= 12 && v.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto version = value(1, "Version");
    const auto size = value(2, "InstallerSize");
    const auto hash = value(3, "InstallerSHA256");
    if (!version || !size || !hash || !digits(*version) || !digits(*size) || hash->size() != 64)
        return std::nullopt;
    UpdateManifest manifest;
    const auto number = ParseInt32(*version);
    if (!number || *number <= 0) return std::nullopt;
    manifest.version = *number;
    for (char c : *size)
        manifest.installerSize = manifest.installerSize * 10 + static_cast<unsigned>(c - '0');
    if (manifest.installerSize == 0 || manifest.installerSize > kMaxInstallerSize) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Two hex digits per byte, high first, in either letter case: "A0" gives 160.
    for (std::size_t i = 0; i < manifest.installerSha256.size(); ++i) {
        const int high = nibble((*hash)[2 * i]), low = nibble((*hash)[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        manifest.installerSha256[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return manifest;
}

std::optional<std::int32_t> VersionFromCaption(std::string_view caption) {
    std::string digits;
    // Everything but digits is skipped, a minus sign too, so "v1.2-3" gives 123 and the result is
    // never negative.
    for (char c : caption)
        if (c >= '0' && c <= '9') digits += c;
    return ParseInt32(digits);
}

std::string RegularProgramName() { return "OruFax" + std::string(kProgramSuffix); }

std::string TemporaryProgramName() { return "OruFax_temp" + std::string(kProgramSuffix); }

Replacement DecideReplacement(std::string_view runningName, bool temporaryExists) {
    // The running name alone decides; whether a temporary file exists only matters under the
    // regular name.
    if (AsciiLower(runningName) == AsciiLower(TemporaryProgramName())) return Replacement::InstallSelf;
    return temporaryExists ? Replacement::RemoveTemporary : Replacement::Nothing;
}

}  // namespace orufax::update
