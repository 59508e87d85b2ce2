#pragma once
// The text rules every subsystem shares. All texts here are CP949 bytes in std::string;
// positions and lengths are byte counts. A double-byte character (lead byte 0x81..0xFE
// and its trail byte) is always stepped over whole, so its trail byte is never taken for
// a delimiter, a quote or a blank.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orufax {

inline bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
inline bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Length in bytes of the character that starts at text[pos] (1 or 2).
inline std::size_t CharLength(std::string_view text, std::size_t pos) {
    return (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

// Removes blanks (codes 1..32) from both ends.
inline std::string_view TrimView(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}
inline std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

// A decimal integer: an optional sign ("+" or "-", where `sign` allows one) and one or more
// digits '0'..'9', nothing else, whose value lies in [low, high]; nullopt otherwise.
// Leading zeros are allowed; blanks are not (trim first where a rule allows them).
enum class DecimalSign { Allowed, Refused };
inline std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t low, std::int64_t high,
                                                DecimalSign sign = DecimalSign::Allowed) {
    std::size_t i = 0;
    bool negative = false;
    if (sign == DecimalSign::Allowed && i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    while (i + 1 < text.size() && text[i] == '0') ++i;
    // Nineteen digits fit an unsigned 64-bit number, so they are added up unchecked; more
    // (after leading zeros) are above every 64-bit value. The magnitude must fit a positive
    // 64-bit number, so -2^63 itself is refused.
    if (text.size() - i > 19) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    const auto value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < low || value > high) return std::nullopt;
    return value;
}

// The characters '0'..'9' of the text, in their order.
std::string DigitsOnly(std::string_view text);
// The delimited-text rule: blanks separate unquoted fields, double quotes group,
// two delimiters in a row give an empty field, a delimiter at the very end gives a
// trailing empty field.
std::vector<std::string> Split(std::string_view text, char delimiter);

// `text` with every occurrence of `part` taken out, left to right: a plain byte operation,
// as "contains" and "remove every" are in the rules (no character alignment).
std::string RemoveEvery(std::string_view text, std::string_view part);

// 1-based byte range [from, from+length) of a CP949 text; shorter when the text ends.
std::string Mid(std::string_view text, std::size_t from, std::size_t length);

// ---- line files ----
// Lines end at CR LF, a lone LF or a lone CR; a break at the very end does not start a
// further line; an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view bytes);
// The same lines as views into `bytes` (which must outlive them).
std::vector<std::string_view> SplitLineViews(std::string_view bytes);
// The first offset at or after `i` of `base[0, n)` that holds CR or LF, or n.
std::size_t NextLineBreak(const char* base, std::size_t i, std::size_t n);
// Calls `visit(line)` for each line of SplitLineViews, in order, without a list of them.
template <class Visit>
void ForEachLineView(std::string_view bytes, Visit&& visit) {
    const char* base = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t start = 0;
    while (start < n) {
        const std::size_t end = NextLineBreak(base, start, n);
        visit(std::string_view(base + start, end - start));
        if (end >= n) return;
        start = end + 1;
        if (base[end] == '\r' && start < n && base[start] == '\n') ++start;
    }
}
// Each line followed by CR LF, the last one included.
std::string JoinLines(const std::vector<std::string>& lines);

std::vector<std::string> ReadLineFile(const std::filesystem::path& path);
// Whole-file write through a temporary file in the same folder, flushed and renamed.
void WriteLineFile(const std::filesystem::path& path, const std::vector<std::string>& lines);

// ---- sorted line lists ----
// The rank of a single byte taken as a character of its own: its class in the high bits
// (blanks, controls and punctuation 0, digits 1, ASCII letters 2, bytes 0x80 and above 3)
// and below them the byte, ASCII letters folded to lower case. Two single-byte characters
// are in the order of their ranks; a double-byte character ranks by its lead byte.
constexpr unsigned LineCharRank(unsigned char c) {
    if (c >= '0' && c <= '9') return 1u << 8 | c;
    if (c >= 'A' && c <= 'Z') return 2u << 8 | (c + 32u);
    if (c >= 'a' && c <= 'z') return 2u << 8 | c;
    if (c >= 0x80) return 3u << 8 | c;
    return c;
}
// The one order of every sorted line list, character by character: ranks first; where
// they tie on a lead byte, the character that its line ends early (a lone lead byte at
// the end) sorts first, then the trail bytes decide, unfolded; a prefix sorts first. 0
// only when the lines are identical after the case fold.
int CompareLines(std::string_view a, std::string_view b);

class SortedLineList {
public:
    SortedLineList() = default;
    // Sorts the lines and drops the later of any two equal lines.
    explicit SortedLineList(std::vector<std::string> lines);

    // Inserts in order; a line equal to one present leaves the list unchanged (false).
    bool Insert(std::string line);
    // Index of the line equal to `line`, or -1.
    long IndexOf(std::string_view line) const;
    void RemoveAt(std::size_t index);

    const std::vector<std::string>& Lines() const { return lines_; }
    std::size_t Size() const { return lines_.size(); }
    const std::string& operator[](std::size_t i) const { return lines_[i]; }

    // A missing file loads as an empty list only when `missingIsEmpty`; otherwise it is
    // a FileError like any unreadable file.
    static SortedLineList Load(const std::filesystem::path& path, bool missingIsEmpty = false);
    void Save(const std::filesystem::path& path) const;

private:
    std::vector<std::string> lines_;
};

}  // namespace orufax
