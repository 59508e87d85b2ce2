/*
 * Converts text between CP949 and UTF-8 through iconv. Each conversion opens its own scoped
 * Converter, which reports the input offset where iconv stopped. The strict converters throw
 * EncodingError with a message naming the offending byte or character. IsValidCp949 only reports
 * whether conversion succeeds. The display variant puts U+FFFD in place of each byte that iconv
 * rejects and goes on converting the rest.
 */
#include "client/shell/codec.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>

#include "client/shell/errors.h"

namespace orufax {

namespace {

// Owns one iconv descriptor and closes it in the destructor; copying is deleted so the descriptor
// is closed exactly once.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        // iconv_open returns (iconv_t)-1 for an unsupported pair; throwing from the constructor
        // means the destructor never closes that invalid handle.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw EncodingError(std::string("this system cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; on a bad sequence returns false and sets `badOffset`.
    bool Run(std::string_view in, std::string& out, std::size_t& badOffset) {
        out.clear();
        // Starting room is twice the input plus 16 bytes (10 input bytes give 36), and E2BIG
        // doubles it as needed.
        out.resize(in.size() * 2 + 16);
        // iconv takes a non-const char** for its source; it only advances that pointer.
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        while (srcLeft > 0) {
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                // The write offset is saved before resizing, because resize may move the buffer
                // and leave dst dangling; 36 bytes used then become 72 with dst still at offset
                // 36.
                std::size_t used = static_cast<std::size_t>(dst - out.data());
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = out.size() - used;
                continue;
            }
            // Any other errno, such as an invalid or incomplete sequence, reports the offset of
            // the first byte not converted; `out` is then left untrimmed and holds junk past the
            // converted part.
            badOffset = static_cast<std::size_t>(src - in.data());
            return false;
        }
        // Trims the buffer to the bytes actually written; empty input skips the loop and yields an
        // empty string.
        out.resize(static_cast<std::size_t>(dst - out.data()));
        return true;
    }

private:
    iconv_t cd_;
};

// One code point of UTF-8 at `pos`, for messages.
std::string DescribeUtf8At(std::string_view s, std::size_t pos) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    // Sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3,
    // 11110xxx gives 4, and a continuation byte gives 0. For example, 0xE2 >> 4 is 14, so 3.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Only the lead byte and the remaining length are checked; continuation bytes are not
    // validated.
    if (len == 0 || pos + len > s.size()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "an invalid UTF-8 byte 0x%02X at offset %zu", c, pos);
        return buf;
    }
    unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // For E2 82 AC: cp starts at 0x2, becomes 0x82, then 0x20AC, printed as U+20AC.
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

// A failure here is either malformed UTF-8 or a character that CP949 lacks; DescribeUtf8At tells
// the two apart in the message.
std::string Utf8ToCp949(std::string_view utf8) {
    Converter conv("CP949", "UTF-8");
    std::string out;
    std::size_t bad = 0;
    if (!conv.Run(utf8, out, bad))
        throw EncodingError("CP949 cannot hold " + DescribeUtf8At(utf8, bad));
    return out;
}

bool IsValidCp949(std::string_view bytes) {
    Converter conv("UTF-8", "CP949");
    std::string out;
    std::size_t bad = 0;
    return conv.Run(bytes, out, bad);
}

std::string Cp949ToUtf8ForDisplay(std::string_view cp949) {
    Converter conv("UTF-8", "CP949");
    std::string out, piece;
    while (!cp949.empty()) {
        std::size_t bad = 0;
        if (conv.Run(cp949, piece, bad)) {
            out += piece;
            break;
        }
        std::size_t unused = 0;
        // The prefix is converted again because a failed Run leaves `piece` untrimmed; the rerun
        // gives exactly the bytes before the bad one.
        if (!conv.Run(cp949.substr(0, bad), piece, unused)) break;  // cannot happen: the prefix converted once
        out += piece;
        out += "\xEF\xBF\xBD";  // U+FFFD for the byte that is not CP949
        // Skips exactly the one rejected byte, so each pass makes progress. For 5 bytes with bad
        // == 2: 2 bytes are converted, U+FFFD is added, 3 bytes are dropped, and the last 2 are
        // retried.
        cp949.remove_prefix(bad + 1);
    }
    return out;
}

}  // namespace orufax
