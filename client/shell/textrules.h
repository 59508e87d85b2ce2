#pragma once
// The text rules every subsystem shares. All texts here are CP949 bytes in std::string;
// positions and lengths are byte counts. A double-byte character (lead byte 0x81..0xFE
// and its trail byte) is always stepped over whole, so its trail byte is never taken for
// a delimiter, a quote or a blank.
#include <algorithm>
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
std::string_view TrimView(std::string_view text);
inline std::string Trim(std::string_view text) { return std::string(TrimView(text)); }
// A decimal integer: an optional sign ("+" or "-", where `sign` allows one) and one or more
// digits '0'..'9', nothing else, whose value lies in [low, high]; nullopt otherwise.
// Leading zeros are allowed; blanks are not (trim first where a rule allows them).
enum class DecimalSign { Allowed, Refused };
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t low, std::int64_t high,
                                         DecimalSign sign = DecimalSign::Allowed);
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
// Each line followed by CR LF, the last one included.
std::string JoinLines(const std::vector<std::string>& lines);

std::vector<std::string> ReadLineFile(const std::filesystem::path& path);
// Whole-file write through a temporary file in the same folder, flushed and renamed.
void WriteLineFile(const std::filesystem::path& path, const std::vector<std::string>& lines);

// ---- sorted line lists ----
// The one order of every sorted line list: ASCII letters folded to one case, then
// blanks, controls and punctuation ("|" included) < digits < letters < double-byte
// characters (by their bytes); a prefix sorts first. 0 only when the lines are identical
// after the case fold.
int CompareLines(std::string_view a, std::string_view b);
// Appends to `out` bytes whose plain byte order (unsigned, a prefix first) is the order
// of CompareLines, equal exactly when the lines compare equal: many lines are sorted
// faster by these keys than by CompareLines.
void AppendSortKey(std::string& out, std::string_view line);
// The same key written to `to`: exactly line.size() bytes.
void WriteSortKey(char* to, std::string_view line);

// `order` (a vector of unsigned indexes) becomes the indexes 0..n-1 ordered by their
// sort keys, `key(i)` (equal keys by index), with only the first of equal keys kept: the
// order and survivors of a sorted line list. Most comparisons are settled by the first
// sixteen bytes of the keys, taken as two numbers.
template <class Order, class Key>
void SortUniqueByKeys(Order& order, std::size_t n, Key&& key) {
    struct Keyed {
        std::uint64_t head[2];
        typename Order::value_type index;
    };
    std::vector<Keyed> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view k = key(i);
        Keyed& e = keyed[i];
        e.index = static_cast<typename Order::value_type>(i);
        for (std::size_t h = 0; h < 2; ++h) {
            std::uint64_t v = 0;
            for (std::size_t b = 8 * h; b < 8 * h + 8; ++b) v = v << 8 | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0u);
            e.head[h] = v;
        }
    }
    // A head that differs decides as the whole key would (a missing byte counts as 0,
    // and where that ties with a real 0 byte the whole keys decide).
    auto sameHead = [](const Keyed& a, const Keyed& b) { return a.head[0] == b.head[0] && a.head[1] == b.head[1]; };
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        const int c = key(a.index).compare(key(b.index));
        return c < 0 || (c == 0 && a.index < b.index);
    });
    order.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (i == 0 || !sameHead(keyed[i], keyed[i - 1]) || key(keyed[i].index) != key(keyed[i - 1].index))
            order.push_back(keyed[i].index);
}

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
