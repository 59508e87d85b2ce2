#pragma once
// The lines of a text job file in one walk over its bytes, sixteen at a time, that also
// tells which lines hold one of the bytes every text the text form looks for holds one
// of: most lines of a fax's text hold none, and need no search at all. Cutting the lines
// and looking for those bytes in two walks cost twice the reading of the document.
#include <bit>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orufax::convert {

// The bytes that every text the text form looks for in a line holds one of (never a
// trail byte of CP949, whose trail bytes are 'A' or above).
inline constexpr std::string_view kTextFormAnchors = ":.,<";

// Calls `visit(line, anchored)` for every line of `bytes` by the shared line rule (a line
// ends at CR LF, a lone LF or a lone CR; a break at the very end starts no further line),
// in order; `anchored` is false exactly when the line holds none of kTextFormAnchors.
template <class Visit>
void ForEachTextFormLine(std::string_view bytes, Visit&& visit) {
    const char* const p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t start = 0;  // where the current line starts
    bool anchored = false;  // an anchor byte stood in it
    // A break at `at` (CR or LF) ends the current line; an LF right after a CR goes with
    // the CR, and the next line starts after it.
    auto lineBreak = [&](std::size_t at) {
        visit(std::string_view(p + start, at - start), anchored);
        anchored = false;
        start = at + 1 + (p[at] == '\r' && at + 1 < n && p[at + 1] == '\n');
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    const __m128i a0 = _mm_set1_epi8(kTextFormAnchors[0]), a1 = _mm_set1_epi8(kTextFormAnchors[1]),
                  a2 = _mm_set1_epi8(kTextFormAnchors[2]), a3 = _mm_set1_epi8(kTextFormAnchors[3]);
    unsigned lastCr = 0;  // 1 when the block before ended with a CR
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        // The LF of a CR LF is no break of its own: one step a line, not two.
        auto breaks = crs | (lfs & ~(crs << 1 | lastCr));
        lastCr = crs >> 15;
        auto anchors = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a0), _mm_cmpeq_epi8(v, a1)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, a2), _mm_cmpeq_epi8(v, a3)))));
        for (; breaks; breaks &= breaks - 1) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(breaks));
            const unsigned before = (1u << bit) - 1;  // the bytes of this block before the break
            if (anchors & before) anchored = true;
            anchors &= ~before;
            lineBreak(i + bit);
        }
        if (anchors) anchored = true;
    }
#endif
    for (; i < n; ++i) {
        if (i < start) continue;  // the LF of a CR LF that ended the last line
        if (p[i] == '\r' || p[i] == '\n')
            lineBreak(i);
        else if (kTextFormAnchors.find(p[i]) != std::string_view::npos)
            anchored = true;
    }
    if (start < n) visit(std::string_view(p + start, n - start), anchored);
}

}  // namespace orufax::convert
