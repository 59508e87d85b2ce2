/*
 * Reads a TrueType face through a table reader and checks the tables that embedding needs. It
 * caches the metrics the PDF uses. Subset builds a standalone font file that keeps every glyph
 * index, but only the requested glyphs, glyph 0 and their composite parts keep their outlines. It
 * then writes a sorted table directory with checksums and the head table's checksum adjustment.
 * The big-endian readers throw Error when a read runs past the end of a table.
 */
#include "client/reports/truetype_font.h"

#include <algorithm>
#include <array>

#include "client/core/errors.h"

namespace orufax::reports {

namespace {

// Big-endian 16-bit read; a truncated table raises Error instead of reading out of range.
uint16_t U16(const std::string& t, std::size_t at) {
    if (at + 2 > t.size()) throw Error("글꼴을 읽을 수 없습니다.", "a font table ends early");
    return static_cast<uint16_t>(static_cast<unsigned char>(t[at]) << 8 |
                                 static_cast<unsigned char>(t[at + 1]));
}
int16_t S16(const std::string& t, std::size_t at) { return static_cast<int16_t>(U16(t, at)); }
// Two big-endian halves: the bytes 00 01 00 00 give 0x00010000.
uint32_t U32(const std::string& t, std::size_t at) { return uint32_t{U16(t, at)} << 16 | U16(t, at + 2); }

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 8 & 0xff);
    out += static_cast<char>(v & 0xff);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xffff);
}

// Sums big-endian 32-bit words, with the last word padded with zeros ("ABC" counts as 0x41424300).
// The sum wraps modulo 2^32.
uint32_t Checksum(std::string_view bytes) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

// The PostScript name (name 6), as the PDF names the font: printable ASCII without the
// characters that end a PDF name.
std::string PostScriptNameOf(const std::string& name) {
    std::string found;
    if (name.size() >= 6) {
        // The name header holds the record count at 2 and the string storage offset at 4. Each
        // 12-byte record from 6 holds the platform at +0, the name ID at +6, the length at +8 and
        // the offset at +10.
        const std::size_t count = U16(name, 2), strings = U16(name, 4);
        for (std::size_t i = 0; i < count && found.empty(); ++i) {
            const std::size_t r = 6 + 12 * i;
            if (U16(name, r + 6) != 6) continue;
            const uint16_t platform = U16(name, r), length = U16(name, r + 8);
            const std::size_t at = strings + U16(name, r + 10);
            if (at + length > name.size()) continue;
            // Platforms 0 and 3 store UTF-16BE, so the loop reads the low byte at odd positions
            // and keeps it only when the high byte is zero. For example, 00 41 gives 'A'.
            const bool wide = platform == 0 || platform == 3;
            for (std::size_t k = wide ? 1 : 0; k < length; k += wide ? 2 : 1) {
                const unsigned char c = static_cast<unsigned char>(name[at + k]);
                if (wide && name[at + k - 1] != 0) continue;
                if (c > 0x20 && c < 0x7f &&
                    std::string_view("()<>[]{}/%#").find(static_cast<char>(c)) == std::string_view::npos)
                    found += static_cast<char>(c);
            }
        }
    }
    return found.empty() ? std::string("Font") : found;
}

}  // namespace

TrueTypeFont::TrueTypeFont(FontTableReader tables) : tables_(std::move(tables)) {
    head_ = tables_("head");
    hhea_ = tables_("hhea");
    maxp_ = tables_("maxp");
    hmtx_ = tables_("hmtx");
    loca_ = tables_("loca");
    glyf_ = tables_("glyf");
    // head must reach indexToLocFormat at 50..51, and hhea must reach numberOfHMetrics at 34.
    if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6 || loca_.empty() || glyf_.empty())
        throw Error("글꼴을 PDF에 넣을 수 없습니다.", "the face is not a TrueType face with outlines");
    // unitsPerEm is at offset 18 and is clamped to at least 16.
    unitsPerEm_ = std::max<int>(16, U16(head_, 18));
    for (int i = 0; i < 4; ++i) bbox_[i] = S16(head_, 36 + 2 * i);
    longLoca_ = S16(head_, 50) == 1;
    ascent_ = S16(hhea_, 4);
    descent_ = S16(hhea_, 6);
    longMetrics_ = U16(hhea_, 34);
    glyphCount_ = U16(maxp_, 4);
    // Requires that hmtx holds every long metric and that loca holds glyphCount + 1 entries, so
    // GlyphOffset(glyph + 1) stays in range.
    if (longMetrics_ == 0 || hmtx_.size() < 4u * longMetrics_ ||
        loca_.size() < (glyphCount_ + 1u) * (longLoca_ ? 4u : 2u))
        throw Error("글꼴을 PDF에 넣을 수 없습니다.", "the face's metrics or glyph index do not fit");
    postScriptName_ = PostScriptNameOf(tables_("name"));
}

int TrueTypeFont::Advance(uint16_t glyph) const {
    // Glyphs past the last long metric share its advance. With 100 long metrics, glyph 250 reads
    // entry 99 at byte 396.
    return U16(hmtx_, 4u * std::min<unsigned>(glyph, longMetrics_ - 1u));
}

uint32_t TrueTypeFont::GlyphOffset(uint32_t glyph) const {
    // The short format stores offsets halved.
    return longLoca_ ? U32(loca_, 4u * glyph) : 2u * U16(loca_, 2u * glyph);
}

void TrueTypeFont::AddComponents(uint16_t glyph, std::set<uint16_t>& into, int depth) const {
    // The glyph is inserted before the depth test, so a part at depth 9 is kept but its own parts
    // are not followed. The set also stops cycles and repeats.
    if (glyph >= glyphCount_ || !into.insert(glyph).second || depth > 8) return;
    const uint32_t begin = GlyphOffset(glyph), end = GlyphOffset(glyph + 1u);
    // A negative contour count marks a composite glyph. Empty glyphs and glyphs shorter than the
    // 10-byte header add no parts.
    if (end <= begin || end > glyf_.size() || end - begin < 10 || S16(glyf_, begin) >= 0) return;
    // A composite glyph: its parts are glyphs of their own, drawn with it.
    std::size_t at = begin + 10;
    for (;;) {
        if (at + 4 > end) return;
        const uint16_t flags = U16(glyf_, at), part = U16(glyf_, at + 2);
        AddComponents(part, into, depth + 1);
        // Flag 0x0001 means word arguments instead of byte arguments. 0x0008, 0x0040 and 0x0080
        // add one scale, x/y scales or a 2x2 matrix, and 0x0020 means another part follows.
        at += 4 + ((flags & 0x0001) ? 4 : 2);
        if (flags & 0x0008)
            at += 2;
        else if (flags & 0x0040)
            at += 4;
        else if (flags & 0x0080)
            at += 8;
        if (!(flags & 0x0020)) return;
    }
}

std::string TrueTypeFont::Subset(const std::set<uint16_t>& glyphs) const {
    std::set<uint16_t> keep;
    // Glyph 0 is always kept.
    AddComponents(0, keep, 0);
    for (uint16_t g : glyphs) AddComponents(g, keep, 0);

    std::string glyf, loca;
    loca.reserve(4u * (glyphCount_ + 1u));
    // Indices never shift: a dropped glyph gets a zero-length entry equal to the next offset.
    for (uint32_t g = 0; g < static_cast<uint32_t>(glyphCount_); ++g) {
        Put32(loca, static_cast<uint32_t>(glyf.size()));
        if (!keep.count(static_cast<uint16_t>(g))) continue;
        const uint32_t begin = GlyphOffset(g), end = GlyphOffset(g + 1);
        if (end <= begin || end > glyf_.size()) continue;
        glyf.append(glyf_, begin, end - begin);
        // Padding each glyph to 4 bytes keeps every long offset aligned.
        glyf.resize((glyf.size() + 3) & ~std::size_t{3}, '\0');
    }
    Put32(loca, static_cast<uint32_t>(glyf.size()));

    std::string head = head_;
    head[8] = head[9] = head[10] = head[11] = '\0';  // checksum adjustment, set below
    // The loca table is always rebuilt with 32-bit entries, so indexToLocFormat becomes 1.
    head[50] = 0;
    head[51] = 1;  // long glyph offsets

    // What a PDF reader needs of a TrueType font program, sorted by tag as the directory
    // must be.
    std::vector<std::pair<std::string, std::string>> out = {
        {"cvt ", tables_("cvt ")}, {"fpgm", tables_("fpgm")}, {"glyf", std::move(glyf)},
        {"head", std::move(head)}, {"hhea", hhea_},           {"hmtx", hmtx_},
        {"loca", std::move(loca)}, {"maxp", maxp_},           {"prep", tables_("prep")},
    };
    // Empty tables are dropped; the remaining tables stay in tag order.
    std::erase_if(out, [](const auto& t) { return t.second.empty(); });

    const uint16_t count = static_cast<uint16_t>(out.size());
    uint16_t power = 1, log = 0;
    while (power * 2u <= count) power *= 2, ++log;
    std::string file;
    Put32(file, 0x00010000);
    Put16(file, count);
    Put16(file, power * 16u);
    Put16(file, log);
    Put16(file, count * 16u - power * 16u);
    // Tables start after the 12-byte header and the 16-byte directory entries, each at its padded
    // offset.
    std::size_t offset = 12 + 16u * count, headAt = 0;
    for (const auto& [tag, bytes] : out) {
        file += tag;
        Put32(file, Checksum(bytes));
        Put32(file, static_cast<uint32_t>(offset));
        Put32(file, static_cast<uint32_t>(bytes.size()));
        if (tag == "head") headAt = offset;
        offset += (bytes.size() + 3) & ~std::size_t{3};
    }
    for (const auto& [tag, bytes] : out) {
        file += bytes;
        file.resize((file.size() + 3) & ~std::size_t{3}, '\0');
    }
    // The whole file is summed with the adjustment field zeroed, and the adjustment makes the
    // file's total equal 0xB1B0AFBA.
    const uint32_t adjustment = 0xB1B0AFBAu - Checksum(file);
    for (int i = 0; i < 4; ++i) file[headAt + 8 + i] = static_cast<char>(adjustment >> (24 - 8 * i) & 0xff);
    return file;
}

}  // namespace orufax::reports
