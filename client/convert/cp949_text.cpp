#include "client/convert/cp949_text.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/convert/cp949_scan.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/textrules.h"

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

PairTable::PairTable() {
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
    symbolRowsValid_ = true;
    for (unsigned lead : {0xA1u, 0xA3u, 0xA4u, 0xA6u})
        for (unsigned trail = kHangulTrailFirst; trail <= (lead == 0xA6 ? 0xE4u : kHangulTrailLast); ++trail)
            symbolRowsValid_ = symbolRowsValid_ && valid_[lead << 8 | trail];
}

const PairTable& Pairs() {
    static const PairTable table;
    return table;
}

std::size_t FindInvalidCp949(std::string_view bytes) {
    return ScanCp949(
        bytes, [](std::size_t) {}, [](std::size_t) {});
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
