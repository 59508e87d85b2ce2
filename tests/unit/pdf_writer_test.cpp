// A TrueType face made here, byte by byte, read and cut down to the glyphs a document
// draws; and a PDF page written with it, read back by its cross-reference table.
#include "client/reports/pdf_writer.h"

#include <cstdint>
#include <map>
#include <regex>
#include <string>

#include "client/core/errors.h"
#include "client/reports/truetype_font.h"
#include "gtest/gtest.h"

namespace orufax::reports {
namespace {

// Appends v as two bytes, high byte first, the byte order of every TrueType field.
void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v >> 8 & 0xff);
    out += static_cast<char>(v & 0xff);
}
// Reads the big-endian 16-bit value at 'at'; at() throws rather than reading past the string.
unsigned Get16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s.at(at)) << 8 | static_cast<unsigned char>(s.at(at + 1));
}
// Two 16-bit reads, high half first.
uint32_t Get32(const std::string& s, std::size_t at) { return Get16(s, at) << 16 | Get16(s, at + 2); }

// Four glyphs: 0 and 1 and 3 outlines of their own, 2 made of glyph 1; advances 500 and
// 600 (glyphs 2 and 3 take the last); glyph offsets in the short form.
std::map<std::string, std::string> Face() {
    std::map<std::string, std::string> t;
    // Fields not set stay zero; the 54 bytes are the length that cutting head to 40 below makes
    // the reader refuse.
    std::string head(54, '\0');
    head[18] = 0x03, head[19] = static_cast<char>(0xe8);  // 1000 units per em
    head[41] = 100;                                       // bbox: 0 0 100 ...
    t["head"] = head;
    std::string hhea(36, '\0');
    hhea[4] = 0x03, hhea[5] = 0x20;                     // ascender 800
    hhea[6] = static_cast<char>(0xff), hhea[7] = 0x38;  // descender -200
    hhea[35] = 2;                                       // two long metrics
    t["hhea"] = hhea;
    t["maxp"] = std::string("\x00\x00\x50\x00\x00\x04", 6);
    std::string hmtx;
    // Two long metrics, each an advance and a left side bearing: 500 for glyph 0 and 600 for glyph
    // 1. Glyphs 2 and 3 get left side bearings only and take 600 as their advance.
    Put16(hmtx, 500), Put16(hmtx, 0), Put16(hmtx, 600), Put16(hmtx, 0), Put16(hmtx, 0), Put16(hmtx, 0);
    t["hmtx"] = hmtx;
    // Outlines of 12, 14, 16 (glyph 2 below) and 10 bytes, lying at 0, 12, 26 and 42 and ending at
    // 52.
    std::string g0(12, 'a'), g1(14, 'b'), g3(10, 'd');
    g0[0] = g1[0] = g3[0] = 0, g0[1] = g1[1] = g3[1] = 1;  // one contour each
    std::string g2("\xff\xff", 2);
    g2 += std::string(8, 'c');
    Put16(g2, 0x0000), Put16(g2, 1), Put16(g2, 0x0203);  // glyph 1, byte offsets, no more
    t["glyf"] = g0 + g1 + g2 + g3;
    std::string loca;
    // Short offsets are stored halved: 0, 6, 13, 21, 26.
    for (unsigned at : {0u, 12u, 26u, 42u, 52u}) Put16(loca, at / 2);
    t["loca"] = loca;
    std::string name;
    // One record, with its strings from byte 18 (a six-byte header plus one twelve-byte record).
    // The record is platform 3, encoding 1, name ID 6 (the PostScript name), 20 bytes at offset 0:
    // the ten characters below in UTF-16 big-endian.
    Put16(name, 0), Put16(name, 1), Put16(name, 18);
    Put16(name, 3), Put16(name, 1), Put16(name, 0x409), Put16(name, 6), Put16(name, 20), Put16(name, 0);
    for (char c : std::string("Test(Font)")) Put16(name, static_cast<unsigned char>(c));
    t["name"] = name;
    // A table that has no part in the glyph data, so the subset is seen to keep it while dropping
    // name.
    t["cvt "] = std::string("\x00\x10", 2);
    return t;
}

FontTableReader Reader(std::map<std::string, std::string> tables) {
    // The map is copied into the reader; a tag it lacks reads as an empty string, which is how
    // TrueTypeFont sees a missing table.
    return [tables](std::string_view tag) {
        auto at = tables.find(std::string(tag));
        return at == tables.end() ? std::string() : at->second;
    };
}

TEST(TrueTypeFont, ReadsTheMetricsAndKeepsOnlyTheGlyphsDrawn) {
    const auto tables = Face();
    const TrueTypeFont font(Reader(tables));
    EXPECT_EQ(font.UnitsPerEm(), 1000);
    EXPECT_EQ(font.Ascent(), 800);
    EXPECT_EQ(font.Descent(), -200);
    EXPECT_EQ(font.GlyphCount(), 4);
    // The name comes back without the parentheses the name table holds.
    EXPECT_EQ(font.PostScriptName(), "TestFont");
    EXPECT_EQ(font.Advance(0), 500);
    EXPECT_EQ(font.Advance(1), 600);
    EXPECT_EQ(font.Advance(3), 600);

    // Only glyph 2 is asked for. Glyph 1 comes along as its component and glyph 0 is kept too,
    // while glyph 3 keeps its number with no outline.
    const std::string file = font.Subset({2});
    // The directory: sorted tags, each table where it says, four-byte aligned, its sum right.
    const unsigned count = Get16(file, 4);
    std::map<std::string, std::string> out;
    std::string last;
    for (unsigned i = 0; i < count; ++i) {
        // The directory follows a 12-byte header, whose table count is at byte 4, in 16-byte
        // records of tag, checksum, offset and length.
        const std::size_t r = 12 + 16 * i;
        const std::string tag = file.substr(r, 4);
        EXPECT_LT(last, tag);
        last = tag;
        const uint32_t offset = Get32(file, r + 8), length = Get32(file, r + 12);
        EXPECT_EQ(offset % 4, 0u) << tag;
        std::string bytes = file.substr(offset, length);
        // Sums run over whole 32-bit words with the last one zero-padded: a 54-byte table takes
        // two more bytes, a 52-byte one none.
        std::string padded = bytes + std::string((4 - length % 4) % 4, '\0');
        uint32_t sum = 0;
        for (std::size_t k = 0; k < padded.size(); k += 4) sum += Get32(padded, k);
        // head's checksum is taken with its adjustment field zeroed, so the sum of its written
        // bytes does not reproduce it.
        if (tag != "head") {
            EXPECT_EQ(sum, Get32(file, r + 4)) << tag;
        }
        out[tag] = bytes;
    }
    for (const char* tag : {"cvt ", "glyf", "head", "hhea", "hmtx", "loca", "maxp"})
        EXPECT_TRUE(out.count(tag)) << tag;
    EXPECT_FALSE(out.count("name"));
    uint32_t whole = 0;
    // Over the whole file the words add up to 0xB1B0AFBA, the sum the TrueType format fixes
    // through head's adjustment field.
    for (std::size_t k = 0; k + 4 <= file.size(); k += 4) whole += Get32(file, k);
    EXPECT_EQ(whole, 0xB1B0AFBAu);
    EXPECT_EQ(Get16(out["head"], 50), 1u);  // long glyph offsets
    const std::string& glyf = out["glyf"];
    // The subset's loca is in the long form, four bytes per offset, with glyph g spanning entries
    // g and g+1.
    const auto glyph = [&](unsigned g) {
        const uint32_t a = Get32(out["loca"], 4 * g), b = Get32(out["loca"], 4 * g + 4);
        return glyf.substr(a, b - a);
    };
    const std::string& original = tables.at("glyf");
    EXPECT_EQ(glyph(0), original.substr(0, 12));
    // Only the first 14 bytes, glyph 1's size in the face, are compared.
    EXPECT_EQ(glyph(1).substr(0, 14), original.substr(12, 14));  // a part of glyph 2
    EXPECT_EQ(glyph(2), original.substr(26, 16));
    EXPECT_EQ(glyph(3), "");
}

TEST(TrueTypeFont, AFaceThatDoesNotFitIsRefusedNotRead) {
    struct Case {
        const char* what;
        std::function<void(std::map<std::string, std::string>&)> spoil;
    } cases[] = {
        {"no outlines (a CFF face)", [](auto& t) { t.erase("glyf"); }},
        {"a short head", [](auto& t) { t["head"].resize(40); }},
        {"fewer metrics than it says", [](auto& t) { t["hmtx"].resize(6); }},
        {"fewer glyph offsets than glyphs", [](auto& t) { t["loca"].resize(6); }},
        {"no metrics at all", [](auto& t) { t["hhea"][35] = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tables = Face();
        c.spoil(tables);
        // Each spoiled face must throw from the constructor itself.
        EXPECT_THROW(TrueTypeFont{Reader(tables)}, Error);
    }
    // Offsets past the outlines, and a glyph made of itself: read as empty, and ended.
    auto tables = Face();
    // Byte 9 is the low byte of the fifth short offset, the end of glyph 3; 100 there means byte
    // 200, past the 52 bytes of outlines.
    tables["loca"][9] = 100;  // glyph 3 ends far past the outlines
    std::string& glyf = tables["glyf"];
    // Bytes 12 and 13 of glyph 2 hold its component's glyph number, so 2 makes it refer to itself.
    glyf[26 + 12] = 0, glyf[26 + 13] = 2;  // glyph 2 made of glyph 2
    const TrueTypeFont font(Reader(tables));
    // The test finishes only if the self-reference is not followed without end.
    EXPECT_NO_THROW(font.Subset({2, 3}));
}

// A zlib stream of stored blocks: the bytes unchanged, so the test can read them.
std::string Stored(std::string_view data) {
    // A zlib header, then stored deflate blocks of at most 65535 bytes each: a final-block byte,
    // the length in little-endian and its ones' complement, then the bytes.
    std::string out("\x78\x01", 2);
    std::size_t at = 0;
    // The do-while gives empty data one final block of length zero.
    do {
        const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        out += static_cast<char>(at + n == data.size() ? 1 : 0);
        out += static_cast<char>(n & 0xff), out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xff), out += static_cast<char>(~n >> 8 & 0xff);
        out.append(data.substr(at, n));
        at += n;
    } while (at < data.size());
    // Adler-32 over the data, appended high byte first as zlib requires.
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) a = (a + c) % 65521, b = (b + a) % 65521;
    const uint32_t adler = b << 16 | a;
    for (int i = 3; i >= 0; --i) out += static_cast<char>(adler >> (8 * i) & 0xff);
    return out;
}

TEST(PdfWriter, APageWithTextFoundThroughItsCrossReferences) {
    std::string file;
    // Every write is appended to file, and Stored is the compressor, so content streams appear as
    // plain text in it.
    PdfWriter pdf([&](std::string_view bytes) { file += bytes; }, Stored);
    const int face = pdf.AddFace(Reader(Face()));
    pdf.MapGlyph(face, 1, U"가");
    pdf.MapGlyph(face, 2, U"A");
    // The matrix checked below flips y around the 842-point page: 842 - 34.08 = 807.92 for its y
    // offset, at scale 0.24.
    pdf.BeginPage(595, 842, 0.24, 34.08, 34.08);
    pdf.FillRect(0, 10, 100, 20, {1, 0, 0});
    pdf.Line(0, 40, 100, 40, {0, 0, 1}, 1);
    const uint16_t glyphs[] = {1, 2, 1, 3};
    // 600 units at size 10 are 6: the second glyph where its advance puts it, the fourth
    // one unit further (100 thousandths of the size).
    const double dx[] = {0, 6, 12, 19}, dy[] = {0, 0, 0, 0};
    // The Tm's -1 undoes the page's flipped y, so the glyphs stand upright.
    pdf.Text(face, 10, 5, 50, glyphs, dx, dy, 4, {0, 0, 0});
    pdf.EndPage();
    pdf.Finish({u"결과표", u"OruFax", u"OruFax", "D:20261217120000Z"});

    ASSERT_EQ(file.rfind("%PDF-1.4\n", 0), 0u);
    ASSERT_GT(file.size(), 7u);
    EXPECT_EQ(file.substr(file.size() - 6), "%%EOF\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(file, m, std::regex("startxref\n([0-9]+)\n%%EOF\n$")));
    // The trailing startxref gives the byte where the table begins.
    const std::size_t xref = std::stoul(m[1]);
    ASSERT_EQ(file.compare(xref, 5, "xref\n"), 0);
    ASSERT_TRUE(std::regex_search(file.cbegin() + static_cast<long>(xref), file.cend(), m,
                                  std::regex("^xref\n0 ([0-9]+)\n")));
    const int objects = std::stoi(m[1]);
    // The subsection starts at object 0, the free entry, so the count is one more than the objects
    // written.
    EXPECT_EQ(objects,
              1 + 4 + 5 + 2);  // catalog, pages, resources, info; five of the face; a page and its content
    std::map<int, std::string> body;
    for (int n = 1; n < objects; ++n) {
        // Each cross-reference entry is 20 bytes with the byte offset in its first ten digits;
        // entry n lies 20 * n past the subsection header.
        const std::size_t at = std::stoul(file.substr(xref + m.length(0) + 20 * n, 10));
        const std::string head = std::to_string(n) + " 0 obj\n";
        ASSERT_EQ(file.compare(at, head.size(), head), 0) << "object " << n;
        // An object's body runs to the next endobj.
        body[n] = file.substr(at + head.size(), file.find("endobj", at) - at - head.size());
    }
    EXPECT_NE(body[1].find("/Type /Catalog /Pages 2 0 R"), std::string::npos);
    EXPECT_NE(body[2].find("/Count 1 "), std::string::npos);
    // The title in UTF-16 big-endian after the FEFF byte-order mark.
    EXPECT_NE(body[4].find("/Title <FEFFACB0ACFCD45C>"), std::string::npos) << body[4];
    std::string page, content, widths, map, fontFile;
    // Page, content, widths, character map and font file are found by what they hold, not by
    // number.
    for (const auto& [n, text] : body) {
        if (text.find("/Type /Page ") != std::string::npos) page = text;
        if (text.find(" re f") != std::string::npos) content = text;
        if (text.find("/W [") != std::string::npos) widths = text;
        if (text.find("beginbfchar") != std::string::npos) map = text;
        if (text.find("/Length1 ") != std::string::npos) fontFile = text;
    }
    EXPECT_NE(page.find("/MediaBox [0 0 595 842]"), std::string::npos) << page;
    EXPECT_NE(content.find("q 0.24 0 0 -0.24 34.08 807.92 cm\n"), std::string::npos) << content;
    EXPECT_NE(content.find("1 0 0 rg\n0 10 100 20 re f\n"), std::string::npos) << content;
    EXPECT_NE(content.find("0 0 1 RG\n1 w 2 J\n0 40 m 100 40 l S\n"), std::string::npos) << content;
    EXPECT_NE(content.find("0 0 0 rg\nBT /F0 10 Tf 1 0 0 -1 5 50 Tm [<000100020001> -100 <0003>] TJ ET\n"),
              std::string::npos)
        << content;
    // Widths start at glyph 1, the first drawn, and give 600 for glyphs 1, 2 and 3.
    EXPECT_NE(widths.find("/W [ 1 [600 600 600] ]"), std::string::npos) << widths;
    EXPECT_NE(widths.find("/BaseFont /TestFont"), std::string::npos) << widths;
    // Only glyphs given characters by MapGlyph are listed, 가 as U+AC00 and A as U+0041; glyph 3
    // has none.
    EXPECT_NE(map.find("2 beginbfchar\n<0001> <AC00>\n<0002> <0041>\nendbfchar"), std::string::npos) << map;
    EXPECT_NE(body[5].find("/BaseFont /TestFont /Encoding /Identity-H"), std::string::npos) << body[5];
}

}  // namespace
}  // namespace orufax::reports
