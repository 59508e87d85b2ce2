#include "client/convert/cp949_text.h"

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
#include "client/core/cp949_table.h"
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
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead)
        for (unsigned trail = 0; trail <= 0xFF; ++trail)
            if (cp949::PairToUnicode(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)))
                Set(lead << 8 | trail);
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
