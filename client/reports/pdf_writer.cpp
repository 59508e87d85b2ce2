/*
 * Writes a PDF as a run of numbered objects through a buffered sink, recording each object's byte
 * offset for the cross-reference table that Finish writes. Objects 1 to 4 are reserved first, so
 * page dictionaries and Finish can name them by fixed numbers. A page's drawing operators gather
 * in a content string. EndPage hands that string to a Packer thread and first writes the previous
 * page, so one page is in flight at a time. Faces record the glyphs drawn and their text; Finish
 * embeds a subset of each with widths and a ToUnicode map.
 */
#include "client/reports/pdf_writer.h"

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "client/core/errors.h"

namespace orufax::reports {

namespace {

// Bytes are held until 256 KiB gather, then passed to the sink in one call.
constexpr std::size_t kFlushAt = 256 * 1024;
constexpr char kHex[] = "0123456789ABCDEF";

// A number as short as it can be written, to four decimals: the positions are whole
// 1/64ths of a unit of 1/300 inch, far below what a reader or a printer can tell apart.
void Num(std::string& out, double v) {
    char text[32];
    if (!std::isfinite(v)) v = 0;
    auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 4);
    if (ec != std::errc()) {
        out += '0';
        return;
    }
    // Trailing zeros and then a bare point are cut: 12.5000 becomes 12.5 and 3.0000 becomes 3.
    char* last = end;
    while (last > text && last[-1] == '0') --last;
    if (last > text && last[-1] == '.') --last;
    // A small negative value rounds to -0.0000, trimmed to -0, which is written as 0.
    if (last - text == 2 && text[0] == '-' && text[1] == '0') {
        out += '0';
        return;
    }
    if (last == text) {
        out += '0';
        return;
    }
    out.append(text, last);
}

// Numbers with a blank between each two.
void Nums(std::string& out, std::initializer_list<double> values) {
    bool first = true;
    for (double v : values) {
        if (!first) out += ' ';
        Num(out, v);
        first = false;
    }
}

void Int(std::string& out, long long v) {
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    out.append(text, end);
}

// Four upper-case hex digits of the low 16 bits, as glyph codes and UTF-16 units need.
void Hex16(std::string& out, unsigned v) {
    out += kHex[v >> 12 & 15];
    out += kHex[v >> 8 & 15];
    out += kHex[v >> 4 & 15];
    out += kHex[v & 15];
}

void Utf16Hex(std::string& out, std::u32string_view text) {
    for (char32_t c : text) {
        // Code points above U+10FFFF and surrogate values are replaced by U+FFFD.
        if (c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) c = 0xfffd;
        // Above the BMP a surrogate pair is written: U+1F600 gives 0xF600, whose high ten bits
        // 0x3D and low ten bits 0x200 make D83D DE00.
        if (c >= 0x10000) {
            Hex16(out, 0xd800 + ((c - 0x10000) >> 10));
            Hex16(out, 0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            Hex16(out, static_cast<unsigned>(c));
        }
    }
}

// A text string of the document's information: UTF-16 with its byte order mark.
std::string InfoText(std::u16string_view text) {
    // A hex string opening with the UTF-16 byte order mark, which marks a PDF text string as
    // UTF-16.
    std::string out = "<FEFF";
    for (char16_t c : text) Hex16(out, c);
    return out + ">";
}

void Color(std::string& out, PdfColor c, const char* op) {
    Num(out, c.r);
    out += ' ';
    Num(out, c.g);
    out += ' ';
    Num(out, c.b);
    out += op;
}

// Sets the colour by `op` unless the page's content has it set already.
void SetColor(std::string& out, std::optional<PdfColor>& current, PdfColor color, const char* op) {
    // The cache is cleared by BeginPage, since each page's content starts with no colour set.
    if (current && *current == color) return;
    Color(out, color, op);
    current = color;
}

}  // namespace

// A face's font and object numbers: `id` is the Type0 font, and id+1 to id+4 are the CID font,
// descriptor, font file and ToUnicode map that WriteFace writes.
struct PdfWriter::Face {
    explicit Face(FontTableReader tables) : font(std::move(tables)) {}
    TrueTypeFont font;
    int id = 0;  // the Type0 font; the CID font, its descriptor, its file and its map follow
    // One flag per possible glyph number, set by Text for each glyph drawn.
    std::vector<bool> used = std::vector<bool>(65536);
    // try_emplace keeps the first text given for a glyph.
    std::map<uint16_t, std::u32string> text;
};

// Compresses a page's content on a thread of its own while the next page is drawn: the
// compression is about as much work as the drawing.
class PdfWriter::Packer {
public:
    // thread_ is declared last, so every other member is initialized before the thread starts
    // Loop.
    explicit Packer(const Deflate& deflate) : deflate_(deflate), thread_([this] { Loop(); }) {}
    // `deflate_` refers to the writer's member; the packer is destroyed first because packer_ is
    // declared after it.
    ~Packer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Only one page may be given between two Takes, or input_ or output_ would be replaced before
    // use; EndPage keeps that order.
    void Give(std::string bytes) {
        {
            std::lock_guard lock(mutex_);
            input_ = std::move(bytes);
            given_ = true;
        }
        changed_.notify_all();
    }

    // The bytes given last, compressed; rethrows what the compression threw.
    std::string Take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
        done_ = false;
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        return std::move(output_);
    }

private:
    // The lock is released during compression so Give and Take need not wait on it; done_ is what
    // Take waits for.
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return given_ || stopping_; });
            if (stopping_) return;
            given_ = false;
            std::string input = std::move(input_);
            lock.unlock();
            std::string output;
            std::exception_ptr failure;
            try {
                output = deflate_(input);
            } catch (...) {  // handed to the drawing thread, which throws it
                failure = std::current_exception();
            }
            lock.lock();
            output_ = std::move(output);
            failure_ = failure;
            done_ = true;
            changed_.notify_all();
        }
    }

    const Deflate& deflate_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string input_, output_;
    std::exception_ptr failure_;
    bool given_ = false, done_ = false, stopping_ = false;
    std::thread thread_;
};

PdfWriter::PdfWriter(Sink sink, Deflate deflate) : sink_(std::move(sink)), deflate_(std::move(deflate)) {
    // 1 the catalog, 2 the page tree, 3 the resources every page shares, 4 the information.
    for (int i = 0; i < 4; ++i) NewObject();
    Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfWriter::~PdfWriter() = default;

// Numbers are 1-based; the offset stays 0 until BeginObject writes the object.
int PdfWriter::NewObject() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size());
}

// `written_` counts the bytes already sunk, so written_ plus the buffer's size is always the file
// offset of the next byte.
void PdfWriter::Put(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= kFlushAt) {
        sink_(buffer_);
        written_ += buffer_.size();
        buffer_.clear();
    }
}

void PdfWriter::BeginObject(int id) {
    offsets_[id - 1] = written_ + buffer_.size();
    std::string head;
    Int(head, id);
    head += " 0 obj\n";
    Put(head);
}

// Compresses on the calling thread; used for the font file and map written at the end.
void PdfWriter::Stream(int id, std::string_view data, std::string_view extra) {
    Packed(id, deflate_(data), extra);
}

void PdfWriter::Packed(int id, std::string_view packed, std::string_view extra) {
    BeginObject(id);
    // /Length is the compressed size; `extra` adds keys to the same dictionary, such as /Length1.
    std::string head = "<< /Filter /FlateDecode /Length ";
    Int(head, static_cast<long long>(packed.size()));
    head += extra;
    head += " >>\nstream\n";
    Put(head);
    Put(packed);
    Put("\nendstream\nendobj\n");
}

int PdfWriter::AddFace(FontTableReader tables) {
    auto face = std::make_unique<Face>(std::move(tables));
    // Five numbers in a row, matching the id+1 to id+4 WriteFace uses; the returned index is the
    // face's /F name.
    face->id = NewObject();
    for (int i = 0; i < 4; ++i) NewObject();
    faces_.push_back(std::move(face));
    return static_cast<int>(faces_.size()) - 1;
}

void PdfWriter::MapGlyph(int face, uint16_t glyph, std::u32string_view text) {
    faces_.at(face)->text.try_emplace(glyph, text);
}

void PdfWriter::BeginPage(double width, double height, double scale, double left, double top) {
    // The page's number is taken now, though its dictionary is written only after its content is
    // compressed.
    pageId_ = NewObject();
    pageWidth_ = width;
    pageHeight_ = height;
    fill_.reset();
    stroke_.reset();
    lineWidth_ = -1;
    font_ = -1;
    content_.clear();
    // The matrix [scale 0 0 -scale left height-top] maps units to points with y going down: with
    // scale 0.24, left 0, top 0 and height 842, the point (100, 100) lands at (24, 818). EndPage
    // closes the q with Q.
    content_ += "q ";
    Num(content_, scale);
    content_ += " 0 0 ";
    Nums(content_, {-scale, left, height - top});
    content_ += " cm\n";
}

void PdfWriter::FillRect(double x, double y, double w, double h, PdfColor color) {
    SetColor(content_, fill_, color, " rg\n");
    Nums(content_, {x, y, w, h});
    content_ += " re f\n";
}

void PdfWriter::Line(double x1, double y1, double x2, double y2, PdfColor color, double width) {
    SetColor(content_, stroke_, color, " RG\n");
    if (width != lineWidth_) {
        Num(content_, width);
        content_ += " w 2 J\n";
        lineWidth_ = width;
    }
    Nums(content_, {x1, y1});
    content_ += " m ";
    Nums(content_, {x2, y2});
    content_ += " l S\n";
}

void PdfWriter::Text(int face, double size, double x, double y, const uint16_t* glyphs, const double* dx,
                     const double* dy, std::size_t count, PdfColor color) {
    if (count == 0) return;
    Face& f = *faces_.at(face);
    SetColor(content_, fill_, color, " rg\n");
    content_ += "BT";
    // The font is set only when face or size changed since the last text on this page.
    if (face != font_ || size != fontSize_) {
        content_ += " /F";
        Int(content_, face);
        content_ += ' ';
        Num(content_, size);
        content_ += " Tf";
        font_ = face;
        fontSize_ = size;
    }
    // The glyphs go on from one to the next by their advances; where a glyph's own
    // position differs from where the advances put it by more than a 1/20 unit, the
    // difference is set (a TJ adjustment), so every glyph stays where it was placed. A
    // glyph off the line begins a line of its own.
    const double perUnit = 1000.0 / size;
    // TJ numbers are thousandths of the font size: at size 40 one unit is 25 of them.
    const double em = static_cast<double>(f.font.UnitsPerEm());
    std::size_t i = 0;
    while (i < count) {
        const double line = dy[i];
        double pen = dx[i];
        // The -1 turns glyphs upright again, since the matrix of BeginPage flips y.
        content_ += " 1 0 0 -1 ";
        Nums(content_, {x + pen, y + line});
        content_ += " Tm [<";
        for (; i < count && dy[i] == line; ++i) {
            const double gap = dx[i] - pen;
            if (std::abs(gap) > 0.05) {
                content_ += "> ";
                // A negative TJ number moves the next glyph right: a gap of 2 units at size 40 is
                // written as -50.
                Num(content_, -gap * perUnit);
                content_ += " <";
                pen = dx[i];
            }
            Hex16(content_, glyphs[i]);
            // Marks the glyph for the subset, widths and text map written by WriteFace.
            f.used[glyphs[i]] = true;
            // An advance of 1024 in a 2048-unit em at size 40 moves the pen 20 units.
            pen += f.font.Advance(glyphs[i]) / em * size;
        }
        content_ += ">] TJ";
    }
    content_ += " ET\n";
}

void PdfWriter::EndPage() {
    content_ += "Q\n";
    if (!packer_) packer_ = std::make_unique<Packer>(deflate_);
    // The previous page is written before this one is given, so pages stay in order.
    if (packing_) WritePacked();
    packer_->Give(std::move(content_));
    packing_ = true;
    packingPage_ = pageId_;
    content_ = std::string();
}

void PdfWriter::WritePacked() {
    packing_ = false;
    const std::string packed = packer_->Take();
    // The content object is numbered after its page, whose number was taken in BeginPage.
    const int contentId = NewObject();
    Packed(contentId, packed);
    BeginObject(packingPage_);
    std::string page = "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /MediaBox [0 0 ";
    Num(page, pageWidth_);
    page += ' ';
    Num(page, pageHeight_);
    page += "] /Contents ";
    Int(page, contentId);
    page += " 0 R >>\nendobj\n";
    Put(page);
    pages_.push_back(packingPage_);
}

void PdfWriter::WriteFace(const Face& face) {
    const TrueTypeFont& font = face.font;
    const double em = font.UnitsPerEm();
    // Font units to the PDF's 1000 per em: an advance of 1229 in a 2048-unit em gives
    // lround(600.1) = 600.
    const auto units = [&](double v) { return std::lround(v * 1000.0 / em); };
    const std::string name = font.PostScriptName();
    const int id = face.id;
    std::set<uint16_t> used;
    for (std::size_t g = 0; g < face.used.size(); ++g)
        if (face.used[g]) used.insert(static_cast<uint16_t>(g));

    std::string s =
        "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [";
    Int(s, id + 1);
    s += " 0 R] /ToUnicode ";
    Int(s, id + 4);
    s += " 0 R >>\nendobj\n";
    BeginObject(id);
    Put(s);

    s = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity"
        " /FontDescriptor ";
    Int(s, id + 2);
    s += " 0 R /DW 1000 /W [";
    // Consecutive glyph numbers share one list: glyphs 3, 4, 5 and 9 give 3 [w3 w4 w5] 9 [w9];
    // s.back() turns each list's trailing blank into its bracket.
    for (auto at = used.begin(); at != used.end();) {
        uint16_t first = *at;
        s += ' ';
        Int(s, first);
        s += " [";
        uint16_t next = first;
        for (; at != used.end() && *at == next; ++at, ++next) {
            Int(s, units(font.Advance(*at)));
            s += ' ';
        }
        s.back() = ']';
    }
    s += " ] >>\nendobj\n";
    BeginObject(id + 1);
    Put(s);

    s = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [";
    for (int i = 0; i < 4; ++i) {
        Int(s, units(font.BoundingBox()[i]));
        s += i < 3 ? " " : "]";
    }
    s += " /ItalicAngle 0 /Ascent ";
    Int(s, units(font.Ascent()));
    s += " /Descent ";
    Int(s, units(font.Descent()));
    s += " /CapHeight ";
    Int(s, units(font.Ascent()));
    s += " /StemV 80 /FontFile2 ";
    Int(s, id + 3);
    s += " 0 R >>\nendobj\n";
    BeginObject(id + 2);
    Put(s);

    // Only the glyphs drawn go into the embedded font; /Length1 gives its size before compression.
    const std::string file = font.Subset(used);
    std::string length1 = " /Length1 ";
    Int(length1, static_cast<long long>(file.size()));
    Stream(id + 3, file, length1);

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<uint16_t, const std::u32string*>> mapped;
    // Glyphs with no text or empty text are left out of the map.
    for (uint16_t g : used)
        if (auto t = face.text.find(g); t != face.text.end() && !t->second.empty())
            mapped.emplace_back(g, &t->second);
    // Mappings go in blocks of at most 100, the limit on a bfchar block in a CMap.
    for (std::size_t i = 0; i < mapped.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, mapped.size() - i);
        Int(cmap, static_cast<long long>(n));
        cmap += " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k) {
            cmap += '<';
            Hex16(cmap, mapped[k].first);
            cmap += "> <";
            Utf16Hex(cmap, *mapped[k].second);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    Stream(id + 4, cmap);
}

void PdfWriter::Finish(const PdfInfo& info) {
    // The last page's content is still with the packer and is written first.
    if (packing_) WritePacked();
    for (const auto& face : faces_) WriteFace(*face);

    // The shared resources name each face /F plus its index, which Text writes with Tf.
    std::string s = "<< /Font <<";
    for (std::size_t f = 0; f < faces_.size(); ++f) {
        s += " /F";
        Int(s, static_cast<long long>(f));
        s += ' ';
        Int(s, faces_[f]->id);
        s += " 0 R";
    }
    s += " >> >>\nendobj\n";
    BeginObject(3);
    Put(s);

    BeginObject(2);
    s = "<< /Type /Pages /Count ";
    Int(s, static_cast<long long>(pages_.size()));
    s += " /Kids [";
    Put(s);
    s.clear();
    for (int page : pages_) {
        Int(s, page);
        s += " 0 R ";
        // The list goes to Put in pieces of about 4 KiB instead of being built whole.
        if (s.size() > 4096) {
            Put(s);
            s.clear();
        }
    }
    s += "] >>\nendobj\n";
    Put(s);

    BeginObject(1);
    Put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");

    BeginObject(4);
    s = "<< /Title " + InfoText(info.title) + " /Creator " + InfoText(info.creator) + " /Producer " +
        InfoText(info.producer);
    if (!info.creationDate.empty()) s += " /CreationDate (" + info.creationDate + ")";
    s += " >>\nendobj\n";
    Put(s);

    // The table's own offset, written after startxref.
    const std::size_t xref = written_ + buffer_.size();
    s = "xref\n0 ";
    Int(s, static_cast<long long>(offsets_.size() + 1));
    // Entry 0 heads the free list; each object then gets a 20-byte entry with its offset padded to
    // ten digits.
    s += "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets_) {
        std::string digits;
        Int(digits, static_cast<long long>(offset));
        s.append(digits.size() < 10 ? 10 - digits.size() : 0, '0');
        s += digits;
        s += " 00000 n \n";
    }
    s += "trailer\n<< /Size ";
    Int(s, static_cast<long long>(offsets_.size() + 1));
    s += " /Root 1 0 R /Info 4 0 R >>\nstartxref\n";
    Int(s, static_cast<long long>(xref));
    s += "\n%%EOF\n";
    Put(s);
    // Whatever remains in the buffer goes to the sink, however small.
    sink_(buffer_);
    written_ += buffer_.size();
    buffer_.clear();
}

}  // namespace orufax::reports
