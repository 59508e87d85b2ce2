#pragma once
// The lines of a text job file in one walk over its bytes, sixteen at a time, that also
// tells which lines hold one of the bytes every text the text form looks for holds one
// of: most lines of a fax's text hold none, and need no search at all. Cutting the lines
// and looking for those bytes in two walks cost twice the reading of the document.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orufax::convert {

// The bytes that every text the text form looks for in a line holds one of (never a
// trail byte of CP949, whose trail bytes are 'A' or above).
inline constexpr std::string_view kTextFormAnchors = ":.,<";

// Walks the lines of `bytes` by the shared line rule (a line ends at CR LF, a lone LF or
// a lone CR; a break at the very end starts no further line), in order. A line that
// holds one of kTextFormAnchors goes to `anchored(line)`; lines without any go to
// `plain(lines, count)` in runs: `count` lines one after another, `lines` running from
// the first one's start to the last one's end. A run may come in several calls.
//
// Most sixteen-byte blocks of a fax's text hold no anchor byte: their lines are only
// counted, rather than each one cut and handed on.
template <class Plain, class Anchored>
void ForEachTextFormLine(std::string_view bytes, Plain&& plain, Anchored&& anchored) {
    const char* const p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t start = 0;     // where the current line starts
    bool hasAnchor = false;    // an anchor byte stood in it
    std::size_t runStart = 0;  // the plain lines ended and not yet handed on
    std::size_t runEnd = 0;
    std::size_t runCount = 0;
    auto flushRun = [&] {
        if (runCount == 0) return;
        plain(std::string_view(p + runStart, runEnd - runStart), runCount);
        runCount = 0;
    };
    // Where the line after the break at `at` starts: an LF right after a CR goes with it.
    auto after = [&](std::size_t at) { return at + 1 + (p[at] == '\r' && at + 1 < n && p[at + 1] == '\n'); };
    // A break at `at` (CR or LF) ends the current line.
    auto lineBreak = [&](std::size_t at) {
        if (hasAnchor) {
            flushRun();
            anchored(std::string_view(p + start, at - start));
            hasAnchor = false;
        } else {
            if (runCount == 0) runStart = start;
            runEnd = at;
            ++runCount;
        }
        start = after(at);
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixty-four bytes a step: a block without an anchor byte (most of them) costs one test
    // of all four quarters at once, and its breaks are only counted.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    const __m128i a0 = _mm_set1_epi8(kTextFormAnchors[0]), a1 = _mm_set1_epi8(kTextFormAnchors[1]),
                  a2 = _mm_set1_epi8(kTextFormAnchors[2]), a3 = _mm_set1_epi8(kTextFormAnchors[3]);
    auto anchorsIn = [&](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a0), _mm_cmpeq_epi8(v, a1)),
                            _mm_or_si128(_mm_cmpeq_epi8(v, a2), _mm_cmpeq_epi8(v, a3)));
    };
    auto mask = [](__m128i hits) { return static_cast<std::uint64_t>(_mm_movemask_epi8(hits)); };
    std::uint64_t lastCr = 0;  // 1 when the block before ended with a CR
    for (; i + 64 <= n; i += 64) {
        const __m128i v[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48))};
        std::uint64_t crs = 0, lfs = 0;
        for (int q = 0; q < 4; ++q) {
            crs |= mask(_mm_cmpeq_epi8(v[q], cr)) << (16 * q);
            lfs |= mask(_mm_cmpeq_epi8(v[q], lf)) << (16 * q);
        }
        // The LF of a CR LF is no break of its own: one step a line, not two.
        std::uint64_t breaks = crs | (lfs & ~(crs << 1 | lastCr));
        lastCr = crs >> 63;
        const __m128i anyAnchor = _mm_or_si128(_mm_or_si128(anchorsIn(v[0]), anchorsIn(v[1])),
                                               _mm_or_si128(anchorsIn(v[2]), anchorsIn(v[3])));
        if (!hasAnchor && _mm_movemask_epi8(anyAnchor) == 0) {
            // Every line that ends in this block is plain: they join the run, counted.
            if (breaks) {
                if (runCount == 0) runStart = start;
                runEnd = i + 63 - static_cast<std::size_t>(std::countl_zero(breaks));
                for (; breaks; breaks &= breaks - 1) ++runCount;
                start = after(runEnd);
            }
            continue;
        }
        std::uint64_t anchors = 0;
        for (int q = 0; q < 4; ++q) anchors |= mask(anchorsIn(v[q])) << (16 * q);
        for (; breaks; breaks &= breaks - 1) {
            const auto bit = static_cast<unsigned>(std::countr_zero(breaks));
            const std::uint64_t before =
                (std::uint64_t(1) << bit) - 1;  // the bytes of this block before the break
            if (anchors & before) hasAnchor = true;
            anchors &= ~before;
            lineBreak(i + bit);
        }
        if (anchors) hasAnchor = true;
    }
#endif
    for (; i < n; ++i) {
        if (i < start) continue;  // the LF of a CR LF that ended the last line
        if (p[i] == '\r' || p[i] == '\n')
            lineBreak(i);
        else if (kTextFormAnchors.find(p[i]) != std::string_view::npos)
            hasAnchor = true;
    }
    if (start < n) {
        if (hasAnchor) {
            flushRun();
            anchored(std::string_view(p + start, n - start));
        } else {
            if (runCount == 0) runStart = start;
            runEnd = n;
            ++runCount;
        }
    }
    flushRun();
}

}  // namespace orufax::convert
