/*
 * Finds every offset of a needle in a text. Where SSE2 is compiled in, 64 start offsets at a time
 * are screened by comparing three needle bytes across four 16-byte blocks, and only offsets
 * passing all three are checked with memcmp. A plain loop handles the offsets left over. The
 * returning overload only wraps the filling one.
 */
#include "client/reports/byte_search.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orufax::reports {

std::vector<std::size_t> FindPlaces(std::string_view text, std::string_view needle) {
    std::vector<std::size_t> places;
    FindPlaces(text, needle, places);
    return places;
}

void FindPlaces(std::string_view text, std::string_view needle, std::vector<std::size_t>& places) {
    places.clear();
    const std::size_t m = needle.size(), n = text.size();
    if (m == 0 || m > n) return;
    const char* base = text.data();
    const std::size_t last = n - m;  // the last offset a place can start at
    // The middle byte is the first non-digit strictly between the ends, else m/2. Example: "12A34"
    // gives 2 ('A'); "12345" also gives 2, from 5/2.
    std::size_t mid = m / 2;
    for (std::size_t k = 1; k + 1 < m; ++k)
        if (needle[k] < '0' || needle[k] > '9') {
            mid = k;
            break;
        }
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle.front()), end = _mm_set1_epi8(needle.back()),
                  middle = _mm_set1_epi8(needle[mid]);
    auto block = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + m - 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + mid));
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, end)), _mm_cmpeq_epi8(c, middle)))));
    };
    // Four blocks a step: most steps hold no candidate at all and cost one test.
    for (; i + 64 <= last + 1; i += 64) {
        // Each block gives 16 bits, one per offset; shifted into place, bit k of the mask stands
        // for offset i+k.
        std::uint64_t mask = block(i) | block(i + 16) << 16 | block(i + 32) << 32 | block(i + 48) << 48;
        while (mask) {
            const std::size_t at = i + static_cast<unsigned>(std::countr_zero(mask));
            if (std::memcmp(base + at, needle.data(), m) == 0) places.push_back(at);
            // Clears the lowest set bit, the candidate just checked.
            mask &= mask - 1;
        }
    }
#endif
    // Finishes the offsets the blocks left (all of them without SSE2), testing the first byte
    // before the whole compare.
    for (; i <= last; ++i)
        if (base[i] == needle.front() && std::memcmp(base + i, needle.data(), m) == 0) places.push_back(i);
}

}  // namespace orufax::reports
