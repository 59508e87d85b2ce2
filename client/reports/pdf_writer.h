#pragma once
// A PDF file written page by page, as the delivery sheet needs it: filled rectangles,
// lines, and texts of TrueType faces given as glyphs at their positions. Each face used is
// embedded with the glyphs drawn and a map back to their characters, so that the text can
// be searched and copied. Pages are written out as they end; the fonts at the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/reports/truetype_font.h"

namespace orufax::reports {

struct PdfColor {
    double r = 0, g = 0, b = 0;  // 0..1
    bool operator==(const PdfColor&) const = default;
};

struct PdfInfo {
    std::u16string title;
    std::u16string creator;
    std::u16string producer;
    std::string creationDate;  // "D:YYYYMMDDHHmmSSZ"
};

class PdfWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    // The bytes compressed as a zlib stream (the PDF's FlateDecode).
    using Deflate = std::function<std::string(std::string_view)>;

    PdfWriter(Sink sink, Deflate deflate);
    ~PdfWriter();

    // A face to draw with; the number Text takes. Throws Error when the face cannot be
    // embedded (no TrueType outlines).
    int AddFace(FontTableReader tables);
    // The characters `glyph` of `face` stands for, for a reader that extracts the text.
    void MapGlyph(int face, uint16_t glyph, std::u32string_view text);

    // A page of `width` × `height` points. What is drawn on it is in units of `scale`
    // points, from (`left`, `top`) points from the page's upper left corner, y going down.
    void BeginPage(double width, double height, double scale, double left, double top);
    void FillRect(double x, double y, double w, double h, PdfColor color);
    void Line(double x1, double y1, double x2, double y2, PdfColor color, double width);
    // Glyphs of `face` at `size` units, each at its own point (its baseline's left end)
    // from (`x`, `y`).
    void Text(int face, double size, double x, double y, const uint16_t* glyphs, const double* dx,
              const double* dy, std::size_t count, PdfColor color);
    void EndPage();

    // The fonts, the page tree and the file's end. Nothing may be drawn after it.
    void Finish(const PdfInfo& info);

private:
    struct Face;
    class Packer;
    int NewObject();
    void BeginObject(int id);
    void Put(std::string_view bytes);
    void Stream(int id, std::string_view data, std::string_view extra = {});
    void Packed(int id, std::string_view packed, std::string_view extra = {});
    void WritePacked();
    void WriteFace(const Face& face);

    Sink sink_;
    Deflate deflate_;
    std::string buffer_;
    std::size_t written_ = 0;
    std::vector<std::size_t> offsets_;  // of each object, by its number - 1
    std::vector<int> pages_;
    std::vector<std::unique_ptr<Face>> faces_;
    std::unique_ptr<Packer> packer_;
    bool packing_ = false;  // a page's content is with the packer
    int packingPage_ = 0;

    std::string content_;
    int pageId_ = 0;
    double pageWidth_ = 0, pageHeight_ = 0;
    // What the page's content has set, not to set it again.
    std::optional<PdfColor> fill_, stroke_;
    double lineWidth_ = -1;
    int font_ = -1;
    double fontSize_ = 0;
};

}  // namespace orufax::reports
