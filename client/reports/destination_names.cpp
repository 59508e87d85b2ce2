#include "client/reports/destination_names.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/shell/textrules.h"

namespace orufax::reports {

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Calls `bar(offset)` for every "|" of the text, in order, until it returns false.
template <class Bar>
[[gnu::always_inline]] inline void ForEachBar(std::string_view text, Bar&& bar) {
    const char* base = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i pipe = _mm_set1_epi8('|');
    for (; i + 16 <= n; i += 16) {
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i)), pipe)));
        while (mask) {
            if (!bar(i + static_cast<unsigned>(std::countr_zero(mask)))) return;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i)
        if (base[i] == '|' && !bar(i)) return;
}

// A hash of the first `prefix` bytes (at most 16) at `bytes`, which must have 16 readable
// bytes: fax numbers of one region share their first eight, so all sixteen count.
class PrefixHash {
public:
    explicit PrefixHash(std::size_t prefix)
        : maskA_(Mask(std::min<std::size_t>(prefix, 8))), maskB_(Mask(prefix > 8 ? prefix - 8 : 0)) {}
    std::uint64_t operator()(const char* bytes) const {
        std::uint64_t a, b;
        std::memcpy(&a, bytes, 8);
        std::memcpy(&b, bytes + 8, 8);
        const std::uint64_t h = ((a & maskA_) ^ ((b & maskB_) * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 31);
    }

private:
    static std::uint64_t Mask(std::size_t n) { return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1; }
    std::uint64_t maskA_, maskB_;
};

}  // namespace

std::vector<std::string> LookupDestinationNames(std::string_view directoryBytes,
                                                const std::vector<std::string>& numbers) {
    std::vector<std::string> names(numbers.size());
    if (numbers.empty()) return names;
    const std::string_view text = directoryBytes;
    const std::size_t size = text.size();

    // Each number's line, as the offsets of its first and last byte: none yet.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::pair<std::size_t, std::size_t>> line(numbers.size(), {kNone, 0});
    // An empty number (a destination line without one) is named by the first line with a
    // bar at all; it would otherwise match every bar.
    std::size_t shortest = std::numeric_limits<std::size_t>::max();
    std::size_t unresolved = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i].empty()) {
            const std::size_t bar = text.find('|');
            if (bar == std::string_view::npos) continue;
            std::size_t b = bar, e = bar;
            while (b > 0 && !IsBreak(text[b - 1])) --b;
            while (e < size && !IsBreak(text[e])) ++e;
            line[i] = {b, e};
            continue;
        }
        shortest = std::min(shortest, numbers[i].size());
        ++unresolved;
    }
    if (unresolved == 0) shortest = 0;
    const std::size_t prefix = std::min<std::size_t>(shortest, 16);

    // The numbers by the hash of their first `prefix` bytes, and a bit filter of those
    // hashes (one bit each of 131072, small enough to stay in the fastest cache): almost
    // every bar of a large directory is followed by a number the report does not name and
    // is passed after one bit test.
    const PrefixHash hash(prefix);
    std::vector<std::pair<std::uint64_t, std::size_t>> byHash;
    byHash.reserve(numbers.size());
    std::vector<std::uint64_t> filter((1u << 17) / 64);
    auto bitOf = [](std::uint64_t h) { return static_cast<std::size_t>(h >> 47); };
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i].empty()) continue;
        char padded[16] = {};
        std::memcpy(padded, numbers[i].data(), std::min<std::size_t>(numbers[i].size(), 16));
        const std::uint64_t h = hash(padded);
        byHash.emplace_back(h, i);
        const std::size_t bit = bitOf(h);
        filter[bit / 64] |= 1ull << (bit % 64);
    }
    std::sort(byHash.begin(), byHash.end());

    if (unresolved > 0) ForEachBar(text, [&](std::size_t at) {
        const std::size_t after = at + 1;
        // A number holds no line break, so bytes read past the line's end can only fail.
        if (after + prefix > size) return true;
        char padded[16] = {};
        const char* bytes = text.data() + after;
        if (after + 16 > size) {
            std::memcpy(padded, bytes, size - after);
            bytes = padded;
        }
        const std::uint64_t h = hash(bytes);
        const std::size_t bit = bitOf(h);
        if (!(filter[bit / 64] >> (bit % 64) & 1)) return true;
        std::size_t lineEnd = after;
        while (lineEnd < size && !IsBreak(text[lineEnd])) ++lineEnd;
        const std::string_view rest = text.substr(after, lineEnd - after);
        std::size_t lineBegin = kNone;
        auto range = std::equal_range(byHash.begin(), byHash.end(), std::pair<std::uint64_t, std::size_t>(h, 0),
                                      [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = range.first; it != range.second; ++it) {
            const std::size_t i = it->second;
            // "|" + N occurs here exactly when N begins what follows the bar.
            if (line[i].first != kNone || !rest.starts_with(numbers[i])) continue;
            if (lineBegin == kNone) {
                lineBegin = at;
                while (lineBegin > 0 && !IsBreak(text[lineBegin - 1])) --lineBegin;
            }
            line[i] = {lineBegin, lineEnd};
            --unresolved;
        }
        return unresolved > 0;
    });
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (line[i].first != kNone)
            names[i] = RemoveEvery(text.substr(line[i].first, line[i].second - line[i].first), "|" + numbers[i]);
    return names;
}

}  // namespace orufax::reports
