#include "client/core/codec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "client/core/errors.h"

namespace orufax {

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw EncodingError(std::string("this system cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; on a bad sequence returns false and sets `badOffset`.
    bool Run(std::string_view in, std::string& out, std::size_t& badOffset) {
        out.clear();
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        while (srcLeft > 0) {
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                std::size_t used = static_cast<std::size_t>(dst - out.data());
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = out.size() - used;
                continue;
            }
            badOffset = static_cast<std::size_t>(src - in.data());
            return false;
        }
        out.resize(static_cast<std::size_t>(dst - out.data()));
        return true;
    }

private:
    iconv_t cd_;
};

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
    Converter conv("UTF-8", "CP949");
    std::string out;
    std::size_t bad = 0;
    if (!conv.Run(cp949, out, bad)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "not CP949 text: invalid byte 0x%02X at offset %zu",
                      static_cast<unsigned char>(cp949[bad]), bad);
        throw EncodingError(buf);
    }
    return out;
}

std::string Utf8ToCp949(std::string_view utf8) {
    Converter conv("CP949", "UTF-8");
    std::string out;
    std::size_t bad = 0;
    if (!conv.Run(utf8, out, bad)) throw EncodingError("CP949 cannot hold " + DescribeUtf8At(utf8, bad));
    return out;
}

bool IsValidCp949(std::string_view bytes) {
    Converter conv("UTF-8", "CP949");
    std::string out;
    std::size_t bad = 0;
    return conv.Run(bytes, out, bad);
}

namespace {

// The system converter's answer for every one- and two-byte sequence, asked once. CP949 is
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
        Converter conv("UTF-8", "CP949");
        auto ask = [&](const char* in, std::size_t size, Entry& e) {
            std::string out;
            std::size_t bad = 0;
            // Only a whole sequence that converts counts; the converter also refuses one
            // pair (0xA2 0xE8) after reading both bytes, which is as much not CP949.
            if (!conv.Run(std::string_view(in, size), out, bad) || out.empty() || out.size() > 4) return;
            std::memcpy(e.bytes, out.data(), out.size());
            e.size = static_cast<std::uint8_t>(out.size());
        };
        for (int b = 0; b < 0x80; ++b) {
            const char in[1] = {static_cast<char>(b)};
            ask(in, 1, single[b]);
            asciiSame = asciiSame && single[b].size == 1 && single[b].bytes[0] == in[0];
        }
        for (int lead = 0x80; lead < 0x100; ++lead)
            for (int second = 0; second < 0x100; ++second) {
                const char in[2] = {static_cast<char>(lead), static_cast<char>(second)};
                ask(in, 2, pair[(lead - 0x80) * 256 + second]);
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
