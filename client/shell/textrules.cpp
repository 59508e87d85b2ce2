#include "client/shell/textrules.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/shell/atomic_file.h"
#include "client/shell/errors.h"

namespace orufax {

std::string_view TrimView(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t low, std::int64_t high,
                                         DecimalSign sign) {
    std::size_t i = 0;
    bool negative = false;
    if (sign == DecimalSign::Allowed && i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    // The magnitude must fit a positive 64-bit number, so -2^63 itself is refused.
    constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(INT64_MAX);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (kLimit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    const auto value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::string DigitsOnly(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

std::vector<std::string> Split(std::string_view text, char delimiter) {
    std::vector<std::string> fields;
    const std::size_t n = text.size();
    std::size_t p = 0;
    auto skipBlanks = [&] {
        while (p < n && IsBlank(static_cast<unsigned char>(text[p]))) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string field;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        field.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;  // closing quote
                    break;
                }
                std::size_t len = CharLength(text, p);
                field.append(text.substr(p, len));
                p += len;
            }
        } else {
            while (p < n && text[p] != delimiter && !IsBlank(static_cast<unsigned char>(text[p]))) {
                std::size_t len = CharLength(text, p);
                field.append(text.substr(p, len));
                p += len;
            }
        }
        fields.push_back(std::move(field));
        skipBlanks();
        if (p < n && text[p] == delimiter) {
            if (p == n - 1) fields.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return fields;
}

std::string RemoveEvery(std::string_view text, std::string_view part) {
    if (part.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(part, at)) != std::string_view::npos; at = hit + part.size())
        out.append(text.substr(at, hit - at));
    out.append(text.substr(at));
    return out;
}

std::string Mid(std::string_view text, std::size_t from, std::size_t length) {
    if (from == 0) from = 1;
    if (from > text.size()) return {};
    return std::string(text.substr(from - 1, length));
}

namespace {

// The first offset at or after `i` that holds CR or LF, or n.
std::size_t NextLineBreak(const char* base, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const unsigned m =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        if (m) return i + static_cast<unsigned>(std::countr_zero(m));
    }
#endif
    while (i < n && base[i] != '\r' && base[i] != '\n') ++i;
    return i;
}

}  // namespace

std::vector<std::string_view> SplitLineViews(std::string_view bytes) {
    std::vector<std::string_view> lines;
    // A guess that saves regrowth without a counting pass over the whole text. It errs
    // high: fax text lines run past 32 bytes, and a regrowth copies every view and
    // touches twice the memory, while reserved pages that are never written cost nothing.
    lines.reserve(bytes.size() / 32 + 16);
    const char* base = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < n) {
        // The next CR or LF, looked for in one pass: lines are short, and two memchr calls
        // a line cost more in call overhead than the bytes they look at.
        const std::size_t end = NextLineBreak(base, i, n);
        if (end >= n) break;
        lines.emplace_back(base + start, end - start);
        i = end + 1;
        if (base[end] == '\r' && i < n && base[i] == '\n') ++i;
        start = i;
    }
    if (start < n) lines.emplace_back(base + start, n - start);
    return lines;
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    auto views = SplitLineViews(bytes);
    return std::vector<std::string>(views.begin(), views.end());
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::size_t total = 0;
    for (const auto& l : lines) total += l.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto& l : lines) {
        out.append(l);
        out.append("\r\n");
    }
    return out;
}

std::vector<std::string> ReadLineFile(const std::filesystem::path& path) {
    return SplitLines(ReadFileBytes(path));
}

void WriteLineFile(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    WriteFileAtomic(path, JoinLines(lines));
}

namespace {

// Rank of a single byte taken as a character of its own: its class in the high bits
// (punctuation and controls 0, digits 1, letters 2, bytes 0x80 and above 3) and the
// case-folded byte below, so that one integer comparison decides between two characters.
struct RankTable {
    unsigned short rank[256];
    constexpr RankTable() : rank{} {
        for (unsigned c = 0; c < 256; ++c) {
            unsigned cls = 0, folded = c;
            if (c >= '0' && c <= '9') cls = 1;
            else if (c >= 'A' && c <= 'Z') cls = 2, folded = c + 32;
            else if (c >= 'a' && c <= 'z') cls = 2;
            else if (c >= 0x80) cls = 3;
            rank[c] = static_cast<unsigned short>(cls << 8 | folded);
        }
    }
};
constexpr RankTable kRank;

}  // namespace

// While the two lines agree, their characters start at the same offsets, so one index
// serves both. Identical bytes are passed eight at a time (lines of a list share long
// prefixes: the same name before different numbers); where such a stretch ends inside a
// double-byte character, the walk backs up to its lead byte: the lead-range bytes just
// before the end, counted back to the stretch's start (a character start), are odd.
// Two differing single bytes are decided by their ranks alone: between an ASCII byte and
// a high byte the class decides, and between two high bytes the byte value does, which
// is what the rank says in both cases. Only equal lead bytes need more: the character
// that one of them ends early (at the end of its line) sorts first, otherwise the trail
// bytes decide unfolded.
int CompareLines(std::string_view a, std::string_view b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    const std::size_t na = a.size(), nb = b.size();
    const std::size_t n = na < nb ? na : nb;
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = i;
        while (i + 8 <= n) {
            std::uint64_t wa, wb;
            std::memcpy(&wa, pa + i, 8);
            std::memcpy(&wb, pb + i, 8);
            if (wa != wb) break;
            i += 8;
        }
        if (i != start) {
            std::size_t leads = 0;
            while (leads < i - start && IsLeadByte(pa[i - 1 - leads])) ++leads;
            if (leads % 2) --i;
        }
        if (i >= n) break;
        const unsigned char ca = pa[i], cb = pb[i];
        if (ca != cb) {
            const unsigned ra = kRank.rank[ca], rb = kRank.rank[cb];
            if (ra != rb) return ra < rb ? -1 : 1;
            ++i;  // two ASCII letters that differ only in case
            continue;
        }
        if (!IsLeadByte(ca)) {
            ++i;
            continue;
        }
        const bool fullA = i + 1 < na, fullB = i + 1 < nb;
        if (fullA != fullB) return fullA ? 1 : -1;
        if (!fullA) return 0;  // both lines end with the same lone lead byte
        const unsigned char ta = pa[i + 1], tb = pb[i + 1];
        if (ta != tb) return ta < tb ? -1 : 1;
        i += 2;
    }
    if (i < na) return 1;
    if (i < nb) return -1;
    return 0;
}

namespace {

// A single byte below 0x80 as one key byte, in the order of its rank (equal for the two
// cases of a letter). Every such key byte is below 0x80, so below every byte that starts
// a double-byte character or is a high byte of its own, which the key keeps as it is.
struct AsciiKeyTable {
    unsigned char key[128];
    constexpr AsciiKeyTable() : key{} {
        bool used[0x300] = {};
        for (unsigned c = 0; c < 128; ++c) used[kRank.rank[c]] = true;
        unsigned dense[0x300] = {};
        unsigned next = 0;
        for (unsigned r = 0; r < 0x300; ++r)
            if (used[r]) dense[r] = next++;
        for (unsigned c = 0; c < 128; ++c) key[c] = static_cast<unsigned char>(dense[kRank.rank[c]]);
    }
};

}  // namespace

// A character's key: an ASCII byte its ranked key byte; a lead byte with its trail byte
// both as they are (two leads decide by byte, equal leads by the trail, unfolded); a lone
// lead at the end of the line alone, so that the line sorts before one that goes on; 0x80
// and 0xFF as they are.
void AppendSortKey(std::string& out, std::string_view line) {
    const std::size_t at = out.size();
    out.resize(at + line.size());
    WriteSortKey(out.data() + at, line);
}

void WriteSortKey(char* key, std::string_view line) {
    static constexpr AsciiKeyTable kKeys;
    auto* to = reinterpret_cast<unsigned char*>(key);
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            to[i] = kKeys.key[c];
        } else {
            to[i] = c;
            if (IsLeadByte(c) && i + 1 < n) {
                to[i + 1] = p[i + 1];
                ++i;
            }
        }
    }
}

namespace {
struct LineLess {
    bool operator()(const std::string& a, const std::string& b) const { return CompareLines(a, b) < 0; }
    bool operator()(const std::string& a, std::string_view b) const { return CompareLines(a, b) < 0; }
};
}  // namespace

SortedLineList::SortedLineList(std::vector<std::string> lines) : lines_(std::move(lines)) {
    LineLess less;
    if (!std::is_sorted(lines_.begin(), lines_.end(), less))
        std::stable_sort(lines_.begin(), lines_.end(), less);
    // Stable sort keeps the first of equal lines in front, so unique drops the later ones.
    auto last = std::unique(lines_.begin(), lines_.end(),
                            [](const std::string& x, const std::string& y) { return CompareLines(x, y) == 0; });
    lines_.erase(last, lines_.end());
}

bool SortedLineList::Insert(std::string line) {
    auto it = std::lower_bound(lines_.begin(), lines_.end(), std::string_view(line), LineLess{});
    if (it != lines_.end() && CompareLines(*it, line) == 0) return false;
    lines_.insert(it, std::move(line));
    return true;
}

long SortedLineList::IndexOf(std::string_view line) const {
    auto it = std::lower_bound(lines_.begin(), lines_.end(), line, LineLess{});
    if (it != lines_.end() && CompareLines(*it, line) == 0) return static_cast<long>(it - lines_.begin());
    return -1;
}

void SortedLineList::RemoveAt(std::size_t index) {
    if (index < lines_.size()) lines_.erase(lines_.begin() + static_cast<long>(index));
}

SortedLineList SortedLineList::Load(const std::filesystem::path& path, bool missingIsEmpty) {
    std::error_code ec;
    if (missingIsEmpty && !std::filesystem::exists(path, ec)) return SortedLineList();
    return SortedLineList(ReadLineFile(path));
}

void SortedLineList::Save(const std::filesystem::path& path) const { WriteLineFile(path, lines_); }

}  // namespace orufax
