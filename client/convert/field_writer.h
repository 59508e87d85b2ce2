#pragma once
// Output bytes written in place, for the conversions that turn every byte of a large
// document into output: a line copied in a few fixed-size moves, and the fields of a
// fixed-column record trimmed and read as amounts sixteen bytes at a time.
// Each gives what the plain rule gives (TrimView; ParseAmount, then FormatAmount), only
// faster; the unit tests hold them to it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/convert/submission_format.h"
#include "client/core/textrules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orufax::convert {

// Copies `n` bytes in a few fixed-size moves (overlapping where `n` is not a multiple of
// their size) rather than a call per line; it neither reads nor writes past the `n` bytes.
inline void CopyLine(char* to, const char* from, std::size_t n) {
    if (n >= 16) {
        std::size_t k = 0;
        for (; k + 16 <= n; k += 16) std::memcpy(to + k, from + k, 16);
        if (k < n) std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
    }
}

// The fields of one fixed-column record, written in place. A record is padded with
// spaces to its columns and its amounts are right-aligned, so trimming a field or reading
// an amount a byte at a time takes a loop whose length changes from field to field, and
// the processor guesses wrong about where each one ends. Here the record is copied into a
// buffer with room around it, and each field is looked at sixteen bytes at a time: which of
// its bytes are blanks, digits and zeros, one bit a byte, and its trimmed bounds and its
// check as an amount are a few operations on those bits. Fields are copied out sixteen
// bytes at a time as well, so a Write may put up to kSlack bytes of no meaning after the
// end it returns (the caller's room must have them; the next write covers them).
// Fields longer than 64 bytes, and amounts longer than 16, go by the plain rules; none of
// the association form's layouts has one.
class RecordFields {
public:
    static constexpr std::size_t kSlack = 64;

    // Takes a copy of `rec`; the views given out point into it until the next Load.
    void Load(std::string_view rec) {
        if (rec.size() > std::size_t(1) << 40) throw std::length_error("a record of a terabyte");
        if (capacity_ < kFront + rec.size() + kSlack) {
            capacity_ = 2 * (kFront + rec.size() + kSlack);
            buffer_ = std::make_unique<char[]>(capacity_);
        }
        std::memcpy(buffer_.get() + kFront, rec.data(), rec.size());
        size_ = rec.size();
    }

    // Bytes [from, to) of the record (0-based), cut to what it holds.
    std::string_view Bytes(std::size_t from, std::size_t to) const {
        to = to < size_ ? to : size_;
        return from < to ? std::string_view(buffer_.get() + kFront + from, to - from) : std::string_view();
    }

    // The same bytes as they are.
    char* WriteRaw(char* out, std::size_t from, std::size_t to) const {
        const std::string_view b = Bytes(from, to);
        return Move(out, b.data(), b.size());
    }

    // TrimView of the same bytes.
    std::string_view Trimmed(std::size_t from, std::size_t to) const {
        const std::string_view b = Bytes(from, to);
        if (b.empty() || b.size() > 64) return TrimView(b);
        // One step for the short fields, four for the long ones: a field's length is the
        // same in every record of a kind, so the processor soon knows which.
        const std::uint64_t blanks = b.size() <= 16 ? Blanks16(b.data()) : Blanks(b.data());
        const std::uint64_t kept = ~blanks & Low(b.size());
        if (kept == 0) return {};
        const auto first = static_cast<std::size_t>(std::countr_zero(kept));
        const auto last = 63 - static_cast<std::size_t>(std::countl_zero(kept));
        return {b.data() + first, last - first + 1};
    }
    char* WriteText(char* out, std::size_t from, std::size_t to) const {
        const std::string_view t = Trimmed(from, to);
        return Move(out, t.data(), t.size());
    }

    // Writes the amount that the same bytes hold (blanks around it allowed) as "#,##0"
    // and returns the end of what it wrote (at most 14 bytes); nullptr when they hold
    // none: exactly where ParseAmount(TrimView(those bytes)) finds none.
    char* WriteAmount(char* out, std::size_t from, std::size_t to) const {
        const std::string_view b = Bytes(from, to);
        if (b.empty() || b.size() > 16) return WritePlainAmount(out, TrimView(b));
        const std::uint64_t field = Low(b.size());
        const std::uint64_t kept = ~Blanks16(b.data()) & field;
        if (kept == 0) return nullptr;
        std::size_t first = static_cast<std::size_t>(std::countr_zero(kept));
        const auto last = 63 - static_cast<std::size_t>(std::countl_zero(kept));
        const bool negative = b[first] == '-';
        if (negative || b[first] == '+') ++first;
        if (first > last) return nullptr;
        // Every byte from the first to the last must be a digit.
        const std::uint64_t digits = Low(last + 1) & ~Low(first);
        if ((Digits(b.data()) & digits) != digits) return nullptr;
        // Leading zeros; a last 0 stays.
        const std::uint64_t significant = digits & ~Zeros(b.data()) & ~(std::uint64_t(1) << last);
        first = significant ? static_cast<std::size_t>(std::countr_zero(significant)) : last;
        const std::size_t n = last - first + 1;
        // More than ten digits lie outside the signed 32-bit range; ten are compared as
        // text with the limit, which is the same as comparing them by value.
        if (n > 10) return nullptr;
        if (n == 10 && std::memcmp(b.data() + first, negative ? "2147483648" : "2147483647", 10) > 0)
            return nullptr;
        return Group(out, negative, b.data() + last + 1, n);
    }

private:
    static std::uint64_t Low(std::size_t n) {
        return n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
    }

    // Moves `n` bytes sixteen at a time: up to fifteen more are read (from the room after
    // the record) and written (into the caller's slack).
    static char* Move(char* out, const char* from, std::size_t n) {
        for (std::size_t k = 0; k < n; k += 16) std::memcpy(out + k, from + k, 16);
        return out + n;
    }

    // One bit a byte for the sixteen bytes at `p`: blanks (1..32), digits, '0'.
#if defined(__SSE2__)
    static __m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    // Bytes whose value less `low` is at most `span`, as unsigned bytes.
    static unsigned InRange(const char* p, char low, char span) {
        const __m128i d = _mm_sub_epi8(Load16(p), _mm_set1_epi8(low));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(span)), d)));
    }
    static std::uint64_t Blanks16(const char* p) { return InRange(p, 1, 31); }
    static std::uint64_t Digits(const char* p) { return InRange(p, '0', 9); }
    static std::uint64_t Zeros(const char* p) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Load16(p), _mm_set1_epi8('0'))));
    }
#else
    template <class Test>
    static std::uint64_t Each16(const char* p, Test test) {
        std::uint64_t bits = 0;
        for (unsigned k = 0; k < 16; ++k) bits |= std::uint64_t(test(static_cast<unsigned char>(p[k]))) << k;
        return bits;
    }
    static std::uint64_t Blanks16(const char* p) {
        return Each16(p, [](unsigned char c) { return IsBlank(c); });
    }
    static std::uint64_t Digits(const char* p) {
        return Each16(p, [](unsigned char c) { return c >= '0' && c <= '9'; });
    }
    static std::uint64_t Zeros(const char* p) {
        return Each16(p, [](unsigned char c) { return c == '0'; });
    }
#endif
    // The blanks of the 64 bytes at `p`.
    static std::uint64_t Blanks(const char* p) {
        return Blanks16(p) | Blanks16(p + 16) << 16 | Blanks16(p + 32) << 32 | Blanks16(p + 48) << 48;
    }

    // "#,##0" of the amount whose `n` digits (1 to 10, no leading zero unless the amount
    // is 0, within the signed 32-bit range) end at `end`: the ten bytes before `end` are
    // set out in groups of three from the right, whatever their number, and the last
    // n + (n - 1) / 3 bytes of that are written (sixteen bytes are). Counting the groups
    // and the digits of the first one took a guess of the processor per amount. The
    // groups are put together in registers: laid out in memory a few bytes at a time and
    // read back whole, they stalled the processor until the small stores were done.
    static char* Group(char* out, bool negative, const char* end, std::size_t n) {
        static constexpr unsigned char kLength[11] = {0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13};
        if (negative && end[-static_cast<std::ptrdiff_t>(n)] != '0') *out++ = '-';  // "-0" is 0
        if constexpr (std::endian::native == std::endian::little) {
            // Ten digits d0..d9 (the record has kFront bytes of room before it): "d0,d1d2d3"
            // from the first eight, ",d4d5d6,d7d8d9" from the last eight; byte k of a word
            // is its k-th byte in memory.
            std::uint64_t first, last;
            std::memcpy(&first, end - 10, 8);
            std::memcpy(&last, end - 8, 8);
            const std::uint64_t head = (first & 0xFF) | 0x2C00 | ((first & 0xFFFFFF00) << 8);
            const std::uint64_t tail =
                (last & 0xFFFFFF0000000000) | ((last >> 8) & 0xFFFFFF00) | 0x2C0000002C;
            const unsigned __int128 grouped =
                (static_cast<unsigned __int128>(head) | static_cast<unsigned __int128>(tail) << 40) >>
                (8 * (13 - kLength[n]));
            std::memcpy(out, &grouped, 16);
        } else {
            for (std::size_t k = 0, d = 0; k < kLength[n]; ++k)
                out[k] = (kLength[n] - k) % 4 == 0 ? ',' : end[-static_cast<std::ptrdiff_t>(n) + d++];
        }
        return out + kLength[n];
    }

    static char* WritePlainAmount(char* out, std::string_view trimmed) {
        const auto v = ParseAmount(trimmed);
        if (!v) return nullptr;
        const std::string text = FormatAmount(*v);
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }

    // Room before the record, for the ten bytes that Group reads before an amount's end.
    static constexpr std::size_t kFront = 16;
    std::unique_ptr<char[]> buffer_;  // kFront bytes, the record, kSlack bytes
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace orufax::convert
