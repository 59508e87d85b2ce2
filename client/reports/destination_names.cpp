#include "client/reports/destination_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <utility>
#include <vector>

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

// `line` with every "|" + `number` taken out, scanning left to right, appended to `out`.
void AppendWithoutBarNumber(std::string& out, std::string_view line, std::string_view number) {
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
}

// The hash of a number's first (at most 16) bytes, as PrefixHash reads them in the text.
std::uint64_t NumberHash(std::string_view number) {
    const std::size_t k = std::min<std::size_t>(number.size(), 16);
    char padded[16] = {};
    std::memcpy(padded, number.data(), k);
    return PrefixHash(k)(padded);
}

// An open-addressing slot holds the low half of a hash as its tag and an entry + 1 (0: free);
// a hash's first slot is chosen by its top bits, the best mixed of a product.
constexpr std::uint64_t Slot(std::uint64_t hash, std::uint32_t entry) { return hash << 32 | (entry + 1u); }
constexpr bool SameTag(std::uint64_t slot, std::uint64_t hash) {
    return (slot >> 32) == (hash & 0xFFFFFFFFull);
}
constexpr std::uint32_t EntryOf(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1u; }
// The number of bits a hash is shifted right by to give a first slot of a table of 2^bits.
constexpr unsigned ShiftFor(std::size_t slots) {
    return 64u - static_cast<unsigned>(std::countr_zero(slots));
}

}  // namespace

void DestinationNameSearch::Rehash(std::size_t slots) {
    slots_.assign(slots, 0);
    const std::uint64_t mask = slots_.size() - 1;
    const unsigned shift = ShiftFor(slots_.size());
    for (std::uint32_t e = 0; e < entries_.size(); ++e) {
        std::size_t slot = entries_[e].hash >> shift;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = Slot(entries_[e].hash, e);
    }
}

void DestinationNameSearch::Reserve(std::size_t numbers) {
    entries_.reserve(numbers);
    numbers_.reserve(numbers * 11);  // the usual length of a fax number
    std::size_t slots = 64;
    while (slots < 2 * numbers) slots *= 2;
    if (slots > slots_.size()) Rehash(slots);
}

std::uint64_t DestinationNameSearch::Hash(std::string_view number) { return NumberHash(number); }

std::uint32_t DestinationNameSearch::Add(std::string_view number, std::uint64_t h) {
    if (2 * (entries_.size() + 1) > slots_.size()) Rehash(std::max<std::size_t>(64, 2 * slots_.size()));
    const std::uint64_t mask = slots_.size() - 1;
    std::size_t slot = h >> ShiftFor(slots_.size());
    for (; slots_[slot] != 0; slot = (slot + 1) & mask)
        if (SameTag(slots_[slot], h) && Number(EntryOf(slots_[slot])) == number) return EntryOf(slots_[slot]);
    const auto entry = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(
        {static_cast<std::uint32_t>(numbers_.size()), static_cast<std::uint32_t>(number.size()), h});
    numbers_.append(number);
    slots_[slot] = Slot(h, entry);
    return entry;
}

void DestinationNameSearch::Prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash >> ShiftFor(slots_.size())]);
}

struct DestinationNameSearch::Lengths {
    std::vector<std::pair<std::size_t, PrefixHash>> list;  // shortest first
};

void DestinationNameSearch::Search(std::string_view directoryBytes) {
    directory_ = directoryBytes;
    const std::string_view text = directoryBytes;
    const std::size_t size = text.size();
    if (entries_.empty()) return;

    // The text after a bar is hashed once for each length of the numbers (their first 16
    // bytes at most), as each number was hashed when it was added, and looked up in the
    // same table: a number of another length that shares the tag fails the comparison.
    std::array<bool, 17> hashed{};  // by the number of bytes hashed, 1 to 16
    std::size_t unresolved = 0;
    for (Entry& e : entries_) {
        e.line.lineBegin = kNone;
        if (e.length == 0) {
            // An empty number (a destination line without one) is named by the first line
            // with a bar at all; it would otherwise match every bar.
            const std::size_t bar = text.find('|');
            if (bar == std::string_view::npos) continue;
            std::size_t b = bar, end = bar;
            while (b > 0 && !IsBreak(text[b - 1])) --b;
            while (end < size && !IsBreak(text[end])) ++end;
            e.line = {b, end};
            continue;
        }
        hashed[std::min<std::size_t>(e.length, 16)] = true;
        ++unresolved;
    }
    Lengths hashes;
    for (std::size_t k = 1; k <= 16; ++k)
        if (hashed[k]) hashes.list.emplace_back(k, PrefixHash(k));
    if (unresolved == 0) return;

    // A long directory is searched as two halves at once, split at a line's start: a number
    // found in the first half is named from there; one found only in the second, from there.
    const std::size_t half = size < kSearchInTwoFrom ? size : text.find_first_of("\r\n", size / 2);
    if (half == std::string_view::npos || half >= size) {
        Scan(text, 0, size, hashes, unresolved, nullptr);
        return;
    }
    std::vector<Found> later(entries_.size());
    std::size_t unresolvedLater = unresolved;
    auto second =
        std::async(std::launch::async, [&] { Scan(text, half, size, hashes, unresolvedLater, &later); });
    Scan(text, 0, half, hashes, unresolved, nullptr);
    second.get();
    for (std::size_t e = 0; e < entries_.size(); ++e)
        if (entries_[e].line.lineBegin == kNone) entries_[e].line = later[e];
}

void DestinationNameSearch::Scan(std::string_view text, std::size_t from, std::size_t to,
                                 const Lengths& lengths, std::size_t& unresolved, std::vector<Found>* found) {
    const auto& hashes = lengths.list;
    const std::size_t size = text.size();
    const std::uint64_t mask = slots_.size() - 1;
    const unsigned shift = ShiftFor(slots_.size());
    // Where entry e's line is kept: in the entry itself, or for a later half in `found`.
    auto place = [&](std::uint32_t e) -> Found& { return found ? (*found)[e] : entries_[e].line; };

    // The bar at `at`, looked up for every length of the numbers.
    auto probe = [&](std::size_t at) {
        const std::size_t after = at + 1;
        char padded[16] = {};
        const char* bytes = text.data() + after;
        if (after + 16 > size) {
            std::memcpy(padded, bytes, size - after);
            bytes = padded;
        }
        std::size_t lineBegin = kNone, lineEnd = kNone;
        for (const auto& [prefix, hash] : hashes) {
            // A number holds no line break, so bytes read past the line's end can only fail.
            if (after + prefix > size) break;
            const std::uint64_t h = hash(bytes);
            for (std::size_t slot = h >> shift; slots_[slot] != 0; slot = (slot + 1) & mask) {
                if (!SameTag(slots_[slot], h)) continue;
                Found& e = place(EntryOf(slots_[slot]));
                if (e.lineBegin != kNone) continue;
                if (lineEnd == kNone) {
                    lineEnd = after;
                    while (lineEnd < size && !IsBreak(text[lineEnd])) ++lineEnd;
                }
                // "|" + N occurs here exactly when N begins what follows the bar.
                if (!text.substr(after, lineEnd - after).starts_with(Number(EntryOf(slots_[slot])))) continue;
                if (lineBegin == kNone) {
                    lineBegin = at;
                    while (lineBegin > 0 && !IsBreak(text[lineBegin - 1])) --lineBegin;
                }
                e.lineBegin = lineBegin;
                e.lineEnd = lineEnd;
                --unresolved;
            }
        }
    };
    // The table is larger than a core's cache and a directory line's slot is anywhere in
    // it: each bar's slots are asked for a few bars before they are looked at, in the same
    // order, so the first line still wins.
    constexpr std::size_t kAhead = 8;
    std::array<std::size_t, kAhead> pending{};  // bar n's offset at n % kAhead
    std::size_t bars = 0;
    ForEachBar(text.substr(from, to - from), [&](std::size_t offset) {
        const std::size_t at = from + offset;
        if (at + 17 <= size)
            for (const auto& [prefix, hash] : hashes)
                __builtin_prefetch(&slots_[hash(text.data() + at + 1) >> shift]);
        if (bars >= kAhead) probe(pending[bars % kAhead]);
        pending[bars % kAhead] = at;
        ++bars;
        return unresolved > 0;
    });
    for (std::size_t n = bars >= kAhead ? bars - kAhead : 0; n < bars && unresolved > 0; ++n)
        probe(pending[n % kAhead]);
}

void DestinationNameSearch::AppendName(std::string& out, std::uint32_t entry) const {
    const Entry& e = entries_[entry];
    if (e.line.lineBegin == kNone) return;
    // The line holds "|" + the number at least once: the name is that much shorter.
    const std::size_t lineSize = e.line.lineEnd - e.line.lineBegin;
    out.reserve(out.size() + lineSize - e.length - 1);
    AppendWithoutBarNumber(out, directory_.substr(e.line.lineBegin, lineSize), Number(entry));
}

std::vector<std::string> LookupDestinationNames(std::string_view directoryBytes,
                                                const std::vector<std::string>& numbers) {
    DestinationNameSearch search;
    std::vector<std::uint32_t> entries;
    entries.reserve(numbers.size());
    for (const std::string& n : numbers) entries.push_back(search.Add(n));
    search.Search(directoryBytes);
    std::vector<std::string> names(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) search.AppendName(names[i], entries[i]);
    return names;
}

}  // namespace orufax::reports
