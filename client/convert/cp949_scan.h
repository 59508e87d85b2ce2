#pragma once
// The CP949 check, block by block, for the code that wants to look at the same bytes for
// other reasons while they pass (one walk over a large document instead of several).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orufax::convert {

// Entry (lead << 8 | trail) is 1 when the pair is one CP949 character, as the codec's
// table (client/core/cp949_table.h) has it.
class PairTable {
public:
    PairTable();
    bool Valid(unsigned char lead, unsigned char trail) const { return valid_[unsigned(lead) << 8 | trail]; }
    // Whether every pair of the Hangul syllable block is a character (then a pair in it
    // needs no look-up).
    bool HangulBlockValid() const { return hangulBlockValid_; }
    // Whether the symbol rows that documents use most are characters throughout: rows
    // A1, A3 and A4 (punctuation, full-width letters, Hangul letters) with every trail
    // byte of the Hangul block, and row A6 (the table lines of text documents) with trail
    // bytes A1 to E4.
    bool SymbolRowsValid() const { return symbolRowsValid_; }

    static constexpr unsigned kHangulLeadFirst = 0xB0, kHangulLeadLast = 0xC8;
    static constexpr unsigned kHangulTrailFirst = 0xA1, kHangulTrailLast = 0xFE;

private:
    void Set(unsigned pair) { valid_[pair] = 1; }
    // A byte per pair rather than a bit: one load decides, and the pairs in use (Hangul
    // mostly) sit close together.
    std::array<unsigned char, 65536> valid_{};
    bool hangulBlockValid_ = false;
    bool symbolRowsValid_ = false;
};

// Which bytes of eight start a double-byte character, given which of them are 0x80 or
// above and whether the first is the trail byte of a character begun before them: the
// sequential rule "a high byte at a character start takes the next byte with it", read
// off a table instead of stepped through. Bit 8 of an entry: the last byte starts a
// character, so the first byte of the next eight is its trail byte.
struct LeadTable {
    unsigned short entry[2][256];
    constexpr LeadTable() : entry{} {
        for (unsigned carry = 0; carry < 2; ++carry)
            for (unsigned high = 0; high < 256; ++high) {
                unsigned leads = 0, j = carry;
                while (j < 8) {
                    if (high >> j & 1) {
                        leads |= 1u << j;
                        j += 2;
                    } else {
                        ++j;
                    }
                }
                entry[carry][high] = static_cast<unsigned short>(leads | (j > 8 ? 0x100u : 0u));
            }
    }
};
inline constexpr LeadTable kLeads;

const PairTable& Pairs();

// Walks `bytes` as FindInvalidCp949 does and returns the same offset (npos: all CP949).
// Along the way, `block(i)` is called for blocks of sixteen bytes at `i`, in order, and
// `rest(from)` once for the bytes from `from` to the end that no block covered (also when
// there are none), unless an invalid sequence ends the walk first. A block's step is
// sixteen, or seventeen when its last byte starts a double-byte character: the byte
// passed over is then the trail byte of a valid pair (0x41 or above, never a control,
// digit or punctuation below 'A').
template <class Block, class Rest>
std::size_t ScanCp949(std::string_view bytes, Block&& block, Rest&& rest) {
    const PairTable& pairs = Pairs();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: in Korean text ASCII and double-byte characters alternate
    // every few bytes, and a byte-by-byte walk loses most of its time to guessing which
    // comes next. Here the character starts of the block come from a table, every pair
    // in the Hangul syllable block (and in the symbol rows most used) passes by range
    // checks on all sixteen bytes at once, and only the other pairs are looked up. The
    // second load reads each byte's successor (the trail byte of a lead at the block's end
    // included).
    if (pairs.HangulBlockValid()) {
        const __m128i leadLo = _mm_set1_epi8(static_cast<char>(PairTable::kHangulLeadFirst));
        const __m128i leadHi = _mm_set1_epi8(static_cast<char>(PairTable::kHangulLeadLast));
        const __m128i trailLo = _mm_set1_epi8(static_cast<char>(PairTable::kHangulTrailFirst));
        const __m128i trailHi = _mm_set1_epi8(static_cast<char>(PairTable::kHangulTrailLast));
        const bool symbols = pairs.SymbolRowsValid();
        const __m128i rowA1 = _mm_set1_epi8(static_cast<char>(0xA1)),
                      rowA3 = _mm_set1_epi8(static_cast<char>(0xA3)),
                      rowA4 = _mm_set1_epi8(static_cast<char>(0xA4)),
                      rowA6 = _mm_set1_epi8(static_cast<char>(0xA6)),
                      lineTrailHi = _mm_set1_epi8(static_cast<char>(0xE4));
        auto inRange = [](__m128i v, __m128i lo, __m128i hi) {
            return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, lo), v),
                                 _mm_cmpeq_epi8(_mm_min_epu8(v, hi), v));
        };
        while (i + 17 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high == 0) {
                block(i);
                i += 16;
                continue;
            }
            const unsigned low = kLeads.entry[0][high & 0xFF];
            const unsigned upper = kLeads.entry[low >> 8][high >> 8];
            const unsigned leads = (low & 0xFF) | (upper & 0xFF) << 8;
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i trailOk = inRange(next, trailLo, trailHi);
            __m128i known = _mm_and_si128(inRange(v, leadLo, leadHi), trailOk);
            if (symbols) {
                const __m128i fullRow = _mm_or_si128(_mm_cmpeq_epi8(v, rowA1), inRange(v, rowA3, rowA4));
                const __m128i lines =
                    _mm_and_si128(_mm_cmpeq_epi8(v, rowA6), inRange(next, trailLo, lineTrailHi));
                known = _mm_or_si128(known, _mm_or_si128(_mm_and_si128(fullRow, trailOk), lines));
            }
            const unsigned valid = static_cast<unsigned>(_mm_movemask_epi8(known));
            // Leads in ascending order: everything before the first failing one is valid.
            for (unsigned other = leads & ~valid; other; other &= other - 1) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(other));
                if (!pairs.Valid(p[at], p[at + 1])) return at;
            }
            block(i);
            i += 16 + (upper >> 8);
        }
    }
#endif
    const std::size_t from = i;
    while (i < n) {
        if (p[i] >= 0x80) {
            if (i + 1 >= n || !pairs.Valid(p[i], p[i + 1])) return i;
            i += 2;
            continue;
        }
        // An ASCII run is crossed eight bytes at a time, straight to its first high byte.
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            const std::uint64_t high = w & 0x8080808080808080ULL;
            if constexpr (std::endian::native == std::endian::little)
                i += high ? static_cast<std::size_t>(std::countr_zero(high)) / 8 : 8;
            else
                i += high ? 1 : 8;
            continue;
        }
        ++i;
    }
    rest(from);
    return std::string_view::npos;
}

}  // namespace orufax::convert
