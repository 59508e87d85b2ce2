#include "client/reports/destination_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i)), pipe)));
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
        const std::uint64_t h =
            ((a & maskA_) ^ ((b & maskB_) * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 31);
    }

private:
    static std::uint64_t Mask(std::size_t n) { return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1; }
    std::uint64_t maskA_, maskB_;
};

}  // namespace

namespace {

// `line` with every "|" + `number` taken out, scanning left to right. The line holds it at
// least once: the name is that much shorter than the line, and most names fit in a string
// without a buffer of its own.
std::string WithoutBarNumber(std::string_view line, std::string_view number) {
    std::string out;
    out.reserve(line.size() - number.size() - 1);
    std::size_t at = 0;
    for (std::size_t bar = line.find('|'); bar != std::string_view::npos; bar = line.find('|', bar)) {
        if (line.substr(bar + 1).starts_with(number)) {
            out.append(line.substr(at, bar - at));
            at = bar = bar + 1 + number.size();
        } else {
            ++bar;
        }
    }
    out.append(line.substr(at));
    return out;
}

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

    // The numbers grouped by how many of their first bytes (at most 16) are hashed, so that
    // one short number does not make every other number share a hash with its neighbours.
    // Each group has an open-addressing table, at least twice as large as the group, from
    // a hash to the first of its numbers; the others with that hash follow in `next`.
    constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint64_t> hashOf(numbers.size());
    std::vector<std::uint32_t> next(numbers.size(), kEnd);
    std::array<std::vector<std::uint32_t>, 17> members;  // by the number of bytes hashed, 1 to 16
    std::size_t unresolved = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i].empty()) {
            // An empty number (a destination line without one) is named by the first line
            // with a bar at all; it would otherwise match every bar.
            const std::size_t bar = text.find('|');
            if (bar == std::string_view::npos) continue;
            std::size_t b = bar, e = bar;
            while (b > 0 && !IsBreak(text[b - 1])) --b;
            while (e < size && !IsBreak(text[e])) ++e;
            line[i] = {b, e};
            continue;
        }
        const std::size_t k = std::min<std::size_t>(numbers[i].size(), 16);
        char padded[16] = {};
        std::memcpy(padded, numbers[i].data(), k);
        hashOf[i] = PrefixHash(k)(padded);
        members[k].push_back(static_cast<std::uint32_t>(i));
        ++unresolved;
    }
    struct Group {
        std::size_t prefix;
        PrefixHash hash;
        std::vector<std::uint32_t> table;  // a number, or kEnd for a free slot
        std::uint64_t mask;
    };
    std::vector<Group> groups;
    for (std::size_t k = 1; k <= 16; ++k) {
        if (members[k].empty()) continue;
        std::size_t slots = 16;
        while (slots < 2 * members[k].size()) slots *= 2;
        Group& g =
            groups.emplace_back(Group{k, PrefixHash(k), std::vector<std::uint32_t>(slots, kEnd), slots - 1});
        for (const std::uint32_t i : members[k]) {
            std::size_t slot = (hashOf[i] >> 40) & g.mask;
            while (g.table[slot] != kEnd && hashOf[g.table[slot]] != hashOf[i]) slot = (slot + 1) & g.mask;
            if (g.table[slot] == kEnd) {
                g.table[slot] = i;
            } else {
                next[i] = next[g.table[slot]];  // the order within a hash does not matter
                next[g.table[slot]] = i;
            }
        }
    }

    if (unresolved > 0)
        ForEachBar(text, [&](std::size_t at) {
            const std::size_t after = at + 1;
            char padded[16] = {};
            const char* bytes = text.data() + after;
            if (after + 16 > size) {
                std::memcpy(padded, bytes, size - after);
                bytes = padded;
            }
            std::size_t lineBegin = kNone, lineEnd = kNone;
            for (const Group& g : groups) {
                // A number holds no line break, so bytes read past the line's end can only fail.
                if (after + g.prefix > size) break;
                const std::uint64_t h = g.hash(bytes);
                std::size_t slot = (h >> 40) & g.mask;
                while (g.table[slot] != kEnd && hashOf[g.table[slot]] != h) slot = (slot + 1) & g.mask;
                if (g.table[slot] == kEnd) continue;
                if (lineEnd == kNone) {
                    lineEnd = after;
                    while (lineEnd < size && !IsBreak(text[lineEnd])) ++lineEnd;
                }
                const std::string_view rest = text.substr(after, lineEnd - after);
                for (std::uint32_t i = g.table[slot]; i != kEnd; i = next[i]) {
                    // "|" + N occurs here exactly when N begins what follows the bar.
                    if (line[i].first != kNone || !rest.starts_with(numbers[i])) continue;
                    if (lineBegin == kNone) {
                        lineBegin = at;
                        while (lineBegin > 0 && !IsBreak(text[lineBegin - 1])) --lineBegin;
                    }
                    line[i] = {lineBegin, lineEnd};
                    --unresolved;
                }
            }
            return unresolved > 0;
        });
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (line[i].first != kNone)
            names[i] =
                WithoutBarNumber(text.substr(line[i].first, line[i].second - line[i].first), numbers[i]);
    return names;
}

}  // namespace orufax::reports
