#include "client/core/textrules.h"

#include <algorithm>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"

namespace orufax {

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

std::vector<std::string_view> SplitLineViews(std::string_view bytes) {
    std::vector<std::string_view> lines;
    // A guess that errs high (lines of these files run past 32 bytes): a regrowth copies
    // every view, while reserved pages that are never written cost nothing.
    lines.reserve(bytes.size() / 32 + 16);
    // The next LF is found by the library's byte search, and a CR before it by another;
    // the LF found stays known while lone CRs end the lines before it.
    const std::size_t n = bytes.size();
    std::size_t start = 0;
    std::size_t lf = std::string_view::npos;
    while (start < n) {
        if (lf == std::string_view::npos || lf < start) lf = std::min(bytes.find('\n', start), n);
        const std::size_t cr = bytes.substr(start, lf - start).find('\r');
        const std::size_t end = cr == std::string_view::npos ? lf : start + cr;
        if (end == n) break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + (bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n' ? 2 : 1);
    }
    if (start < n) lines.push_back(bytes.substr(start));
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

// While the two lines agree, their characters start at the same offsets, so one index
// serves both. Equal ranks mean the same byte or the two cases of one letter; only a
// lead byte needs more: whether its line ends after it, then its trail byte.
// Lines of a list share long prefixes, so the bytes they share are passed first, back to
// the start of the character in which they part: a byte outside the lead range always
// ends a character, and the lead-range bytes after it pair up, so an odd count of them
// just before the parting means it falls on a trail byte.
int CompareLines(std::string_view a, std::string_view b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t i =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + shorter, b.begin()).first - a.begin());
    std::size_t leads = 0;
    while (leads < i && IsLeadByte(static_cast<unsigned char>(a[i - 1 - leads]))) ++leads;
    i -= leads % 2;
    while (i < a.size() && i < b.size()) {
        const unsigned ra = LineCharRank(static_cast<unsigned char>(a[i]));
        const unsigned rb = LineCharRank(static_cast<unsigned char>(b[i]));
        if (ra != rb) return ra < rb ? -1 : 1;
        const std::size_t length = CharLength(a, i);
        if (length != CharLength(b, i)) return length < CharLength(b, i) ? -1 : 1;
        if (length == 2 && a[i + 1] != b[i + 1])
            return static_cast<unsigned char>(a[i + 1]) < static_cast<unsigned char>(b[i + 1]) ? -1 : 1;
        i += length;
    }
    if (i < a.size()) return 1;
    if (i < b.size()) return -1;
    return 0;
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
    auto last = std::unique(lines_.begin(), lines_.end(), [](const std::string& x, const std::string& y) {
        return CompareLines(x, y) == 0;
    });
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
