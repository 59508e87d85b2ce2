#include "client/core/codec.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "client/core/cp949_table.h"
#include "client/core/errors.h"

namespace orufax {

namespace {

// The UTF-8 bytes of `code` (below U+10000) at `out`; returns how many.
std::size_t PutUtf8(char* out, char16_t code) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | code >> 6);
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | code >> 12);
    out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
}

// The character of the UTF-8 sequence at `pos`, and its length; 0 as length when the
// bytes there are not one whole character (an overlong form, a surrogate, a value past
// U+10FFFF, a sequence cut short), as the system's converter refuses them.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
    const unsigned char c = byte(0);
    if (c < 0x80) return {c, 1};
    std::size_t length;
    char32_t code;
    char32_t least;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, code = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, code = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, code = c & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (pos + length > s.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return {};
        code = code << 6 | (byte(k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length};
}

// The CP949 pair of every character of the Basic Multilingual Plane that has one (0: none),
// the table turned round once.
const std::array<std::uint16_t, 0x10000>& UnicodeToCp949() {
    static const auto* table = [] {
        auto* t = new std::array<std::uint16_t, 0x10000>{};
        for (unsigned lead = cp949::kLeadFirst; lead <= cp949::kLeadLast; ++lead)
            for (unsigned trail = cp949::kTrailFirst; trail <= cp949::kTrailLast; ++trail)
                if (const char16_t code = cp949::PairToUnicode(static_cast<unsigned char>(lead),
                                                               static_cast<unsigned char>(trail)))
                    (*t)[code] = static_cast<std::uint16_t>(lead << 8 | trail);
        return t;
    }();
    return *table;
}

// The offset of the first byte sequence that is not CP949 in `in`, or npos; the
// characters before it are appended to `out` as UTF-8 when `out` is given.
std::size_t Cp949Walk(std::string_view in, std::string* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    if (out) out->reserve(out->size() + n + n / 2);
    char buf[3];
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            std::size_t run = i + 1;
            while (run < n && p[run] < 0x80) ++run;
            if (out) out->append(in.data() + i, run - i);
            i = run;
            continue;
        }
        const char16_t code = i + 1 < n ? cp949::PairToUnicode(p[i], p[i + 1]) : 0;
        if (code == 0) return i;
        if (out) out->append(buf, PutUtf8(buf, code));
        i += 2;
    }
    return std::string_view::npos;
}

// One code point of UTF-8 at `pos`, for messages.
std::string DescribeUtf8At(std::string_view s, std::size_t pos) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || pos + len > s.size()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "an invalid UTF-8 byte 0x%02X at offset %zu", c, pos);
        return buf;
    }
    unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
    char buf[64];
    std::snprintf(buf, sizeof buf, "U+%04X", cp);
    return "the character \"" + std::string(s.substr(pos, len)) + "\" (" + buf + ")";
}

}  // namespace

std::string Cp949ToUtf8(std::string_view cp949) {
    std::string out;
    const std::size_t bad = Cp949Walk(cp949, &out);
    if (bad != std::string_view::npos) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "not CP949 text: invalid byte 0x%02X at offset %zu",
                      static_cast<unsigned char>(cp949[bad]), bad);
        throw EncodingError(buf);
    }
    return out;
}

std::string Utf8ToCp949(std::string_view utf8) {
    const auto& pairs = UnicodeToCp949();
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Utf8Char c = DecodeUtf8(utf8, i);
        if (c.length == 0) throw EncodingError("CP949 cannot hold " + DescribeUtf8At(utf8, i));
        if (c.code < 0x80) {
            out.push_back(static_cast<char>(c.code));
        } else if (c.code >= 0xE0000 && c.code <= 0xE007F) {
            // The tag characters (language tags) are left out without a word, as glibc's
            // converter, which this codec replaced, leaves them out.
        } else {
            const std::uint16_t pair = c.code < 0x10000 ? pairs[c.code] : 0;
            if (pair == 0) throw EncodingError("CP949 cannot hold " + DescribeUtf8At(utf8, i));
            out.push_back(static_cast<char>(pair >> 8));
            out.push_back(static_cast<char>(pair & 0xFF));
        }
        i += c.length;
    }
    return out;
}

bool IsValidCp949(std::string_view bytes) { return Cp949Walk(bytes, nullptr) == std::string_view::npos; }

namespace {

// The UTF-8 bytes of every one- and two-byte sequence, made once from the table: the
// display conversion below copies them instead of encoding each character. CP949 is
// without state: a byte below 0x80 is one character, any other byte starts a two-byte one
// or is not CP949 at all, so a text converts as its characters do one by one.
struct Cp949Table {
    struct Entry {
        char bytes[4];
        std::uint8_t size = 0;  // 0: not a character
    };
    std::array<Entry, 128> single;      // bytes 0x00-0x7F
    std::array<Entry, 128 * 256> pair;  // lead 0x80-0xFF, then the second byte
    bool asciiSame = true;              // every byte below 0x80 is the same in UTF-8

    Cp949Table() {
        for (int b = 0; b < 0x80; ++b)
            single[b].size = static_cast<std::uint8_t>(PutUtf8(single[b].bytes, b));
        for (int lead = 0x80; lead < 0x100; ++lead)
            for (int second = 0; second < 0x100; ++second) {
                Entry& e = pair[(lead - 0x80) * 256 + second];
                if (const char16_t code = cp949::PairToUnicode(static_cast<unsigned char>(lead),
                                                               static_cast<unsigned char>(second)))
                    e.size = static_cast<std::uint8_t>(PutUtf8(e.bytes, code));
            }
    }
};

const Cp949Table& Cp949Characters() {
    static const Cp949Table table;
    return table;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the run of bytes below 0x80 at the start of `p[0, n)`.
std::size_t AsciiRun(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

}  // namespace

char* PutCp949AsUtf8ForDisplay(char* out, std::string_view cp949) {
    const Cp949Table& t = Cp949Characters();
    const auto* p = reinterpret_cast<const unsigned char*>(cp949.data());
    const std::size_t n = cp949.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            if (t.asciiSame) {
                const std::size_t run = AsciiRun(p + i, n - i);
                std::memcpy(out, p + i, run);
                out += run;
                i += run;
                continue;
            }
            const auto& e = t.single[p[i]];
            // Four bytes copied whatever the size: there is room for four a byte.
            std::memcpy(out, e.size ? e.bytes : kReplacement, 4);
            out += e.size ? e.size : 3;
            ++i;
            continue;
        }
        if (i + 1 < n) {
            const auto& e = t.pair[(p[i] - 0x80) * 256 + p[i + 1]];
            if (e.size) {
                std::memcpy(out, e.bytes, 4);
                out += e.size;
                i += 2;
                continue;
            }
        }
        std::memcpy(out, kReplacement, 3);  // this byte is not CP949; the next one starts afresh
        out += 3;
        ++i;
    }
    return out;
}

void AppendCp949ToUtf8ForDisplay(std::string& out, std::string_view cp949) {
    const std::size_t old = out.size();
    out.resize(old + 4 * cp949.size());
    out.resize(static_cast<std::size_t>(PutCp949AsUtf8ForDisplay(out.data() + old, cp949) - out.data()));
}

std::string Cp949ToUtf8ForDisplay(std::string_view cp949) {
    std::string out;
    out.reserve(cp949.size() + cp949.size() / 2);
    AppendCp949ToUtf8ForDisplay(out, cp949);
    return out;
}

}  // namespace orufax
