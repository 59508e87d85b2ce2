#include "client/convert/cp949_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/shell/codec.h"
#include "client/shell/errors.h"
#include "client/shell/textrules.h"

namespace orufax::convert {

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= text.size() ? from : npos;
    std::size_t boundary = from;  // a character boundary at or before every candidate
    std::size_t pos = text.find(needle, from);
    while (pos != npos) {
        // Walk from the last known boundary; the walk stops on the boundary at or just
        // after pos, which is where the next walk starts.
        std::size_t p = boundary;
        while (p < pos) p += CharLength(text, p);
        if (p == pos) return pos;
        boundary = p;  // just after pos: pos was the trail byte of a character
        pos = text.find(needle, boundary);
    }
    return npos;
}

std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    if (what.empty()) return std::string(text);
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = FindText(text, what, start);
        if (pos == npos) break;
        out.append(text.substr(start, pos - start));
        out.append(with);
        start = pos + what.size();
    }
    out.append(text.substr(start));
    return out;
}

std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = FindText(text, separator, start);
        if (pos == npos || separator.empty()) break;
        pieces.push_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string_view TrimView(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

namespace {

// Bit (lead << 8 | trail) is set when the pair is one CP949 character. Asked of iconv
// once, pair by pair.
class PairTable {
public:
    PairTable() {
        iconv_t cd = iconv_open("UTF-8", "CP949");
        if (cd == reinterpret_cast<iconv_t>(-1)) throw EncodingError("this system cannot convert CP949 to UTF-8");
        // A conversion that went through leaves no state behind (CP949 and UTF-8 have no
        // shifts), so the converter is reset only after one that failed: the reset
        // costs nearly as much as a conversion, and this table asks for 32768 of them.
        bool reset = false;
        for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
            for (unsigned trail = 0; trail <= 0xFF; ++trail) {
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char out[8];
                char* ip = in;
                char* op = out;
                std::size_t il = 2, ol = sizeof out;
                if (reset) iconv(cd, nullptr, nullptr, nullptr, nullptr);
                std::size_t r = iconv(cd, &ip, &il, &op, &ol);
                reset = r == static_cast<std::size_t>(-1);
                if (!reset && il == 0) Set(lead << 8 | trail);
            }
        }
        iconv_close(cd);
        hangulBlockValid_ = true;
        for (unsigned lead = kHangulLeadFirst; lead <= kHangulLeadLast; ++lead)
            for (unsigned trail = kHangulTrailFirst; trail <= kHangulTrailLast; ++trail)
                hangulBlockValid_ = hangulBlockValid_ && valid_[lead << 8 | trail];
    }
    bool Valid(unsigned char lead, unsigned char trail) const { return valid_[unsigned(lead) << 8 | trail]; }
    // Whether every pair of the Hangul syllable block is a character, as the tables of
    // this system say (then a pair in it needs no look-up).
    bool HangulBlockValid() const { return hangulBlockValid_; }

    static constexpr unsigned kHangulLeadFirst = 0xB0, kHangulLeadLast = 0xC8;
    static constexpr unsigned kHangulTrailFirst = 0xA1, kHangulTrailLast = 0xFE;

private:
    void Set(unsigned pair) { valid_[pair] = 1; }
    // A byte per pair rather than a bit: one load decides, and the pairs in use (Hangul
    // mostly) sit close together.
    std::array<unsigned char, 65536> valid_{};
    bool hangulBlockValid_ = false;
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
constexpr LeadTable kLeads;

const PairTable& Pairs() {
    static const PairTable table;
    return table;
}

}  // namespace

std::size_t FindInvalidCp949(std::string_view bytes) {
    const PairTable& pairs = Pairs();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: in Korean text ASCII and double-byte characters alternate
    // every few bytes, and a byte-by-byte walk loses most of its time to guessing which
    // comes next. Here the character starts of the block come from a table, every pair
    // in the Hangul syllable block passes by two range checks on all sixteen bytes at
    // once, and only the other pairs are looked up. The second load reads each byte's
    // successor (the trail byte of a lead at the block's end included).
    if (pairs.HangulBlockValid()) {
        const __m128i leadLo = _mm_set1_epi8(static_cast<char>(PairTable::kHangulLeadFirst));
        const __m128i leadHi = _mm_set1_epi8(static_cast<char>(PairTable::kHangulLeadLast));
        const __m128i trailLo = _mm_set1_epi8(static_cast<char>(PairTable::kHangulTrailFirst));
        const __m128i trailHi = _mm_set1_epi8(static_cast<char>(PairTable::kHangulTrailLast));
        auto inRange = [](__m128i v, __m128i lo, __m128i hi) {
            return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, lo), v), _mm_cmpeq_epi8(_mm_min_epu8(v, hi), v));
        };
        while (i + 17 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high == 0) {
                i += 16;
                continue;
            }
            const unsigned low = kLeads.entry[0][high & 0xFF];
            const unsigned upper = kLeads.entry[low >> 8][high >> 8];
            const unsigned leads = (low & 0xFF) | (upper & 0xFF) << 8;
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const unsigned hangul = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(inRange(v, leadLo, leadHi), inRange(next, trailLo, trailHi))));
            // Leads in ascending order: everything before the first failing one is valid.
            for (unsigned other = leads & ~hangul; other; other &= other - 1) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(other));
                if (!pairs.Valid(p[at], p[at + 1])) return at;
            }
            i += 16 + (upper >> 8);
        }
    }
#endif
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
    return npos;
}

std::string DisplayText(std::string_view cp949) {
    std::string out;
    std::size_t start = 0;
    while (start < cp949.size()) {
        std::size_t bad = FindInvalidCp949(cp949.substr(start));
        std::string_view good = cp949.substr(start, bad == npos ? npos : bad);
        if (!good.empty()) out += Cp949ToUtf8(good);
        if (bad == npos) break;
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(cp949[start + bad]));
        out += buf;
        start += bad + 1;
    }
    return out;
}

}  // namespace orufax::convert
