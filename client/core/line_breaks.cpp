#include <bit>

#include "client/core/textrules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orufax {

// Report files are read line by line for every job of a sheet: the lines are short, and
// two memchr calls a line cost more in call overhead than the bytes they look at, so CR
// and LF are looked for together, sixteen bytes at a time.
std::size_t NextLineBreak(const char* base, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const unsigned m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        if (m) return i + static_cast<unsigned>(std::countr_zero(m));
    }
#endif
    while (i < n && base[i] != '\r' && base[i] != '\n') ++i;
    return i;
}

}  // namespace orufax
