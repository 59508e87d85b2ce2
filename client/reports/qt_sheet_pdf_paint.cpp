/*
 * PdfCanvas turns the sheet painter's drawing calls into PdfWriter calls, so the PDF holds the
 * same glyphs, rectangles and lines Qt's painter would draw. The constructor converts the page
 * layout from device pixels to points and opens the first page; NewPage closes and reopens pages,
 * and Finish must close the last one. Prepare copies each shaped run's glyphs and offsets into
 * shared arrays that Glyphs later reads by run index, and records which character each glyph
 * stands for. FaceOf embeds each font face only once, however many sizes draw with it.
 */
#include "client/reports/qt_sheet_pdf_paint.h"

#include <QByteArray>
#include <QPageLayout>
#include <string>

#include "client/core/errors.h"

namespace orufax::reports {

PdfCanvas::PdfCanvas(PdfWriter& pdf, const QPageLayout& layout, int dpi) : pdf_(pdf) {
    const QSizeF size = layout.pageSize().sizePoints();
    width_ = size.width();
    height_ = size.height();
    // Pixels to points: at 300 dpi the scale is 0.24, so 300 pixels (one inch) become 72 points.
    scale_ = 72.0 / dpi;
    const QRect paint = layout.paintRectPixels(dpi);
    // The paint rectangle's offset is the page margin, kept in points for every page begun here
    // and in NewPage.
    left_ = paint.left() * scale_;
    top_ = paint.top() * scale_;
    pdf_.BeginPage(width_, height_, scale_, left_, top_);
}

int PdfCanvas::Prepare(const QRawFont& font, const quint32* glyphs, const QPointF* positions, qsizetype count,
                       const QString& word) {
    Face& face = FaceOf(font);
    Run prepared;
    prepared.face = face.number;
    prepared.size = font.pixelSize();
    // The run is a slice of glyphs_, dx_ and dy_ starting at their current end; Glyphs hands
    // PdfWriter pointers into that slice.
    prepared.begin = glyphs_.size();
    prepared.count = static_cast<std::size_t>(count);
    for (qsizetype i = 0; i < count; ++i) {
        glyphs_.push_back(static_cast<uint16_t>(glyphs[i]));
        dx_.push_back(positions[i].x());
        dy_.push_back(positions[i].y());
    }
    // Which character each glyph stands for, for the reader who copies or searches the
    // text: the face's own character map, asked once for each character.
    for (qsizetype i = 0; i < word.size(); ++i) {
        char32_t c = word[i].unicode();
        if (word[i].isHighSurrogate() && i + 1 < word.size() && word[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(word[i], word[i + 1]);
            ++i;
        }
        // asked keeps each character from being looked up and mapped twice for the same face.
        if (c >= face.asked.size() || face.asked[c]) continue;
        face.asked[c] = true;
        const QList<quint32> mapped = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
        // Only a character that maps to exactly one real glyph is recorded; glyph 0 is the missing
        // glyph.
        if (mapped.size() == 1 && mapped[0] != 0)
            pdf_.MapGlyph(face.number, static_cast<uint16_t>(mapped[0]), std::u32string_view(&c, 1));
    }
    runs_.push_back(prepared);
    return static_cast<int>(runs_.size()) - 1;
}

// The face a font draws with: a face is embedded once, whatever the sizes it is drawn at.
PdfCanvas::Face& PdfCanvas::FaceOf(const QRawFont& font) {
    // Raw fonts already seen resolve here directly; a new one is keyed by family, style name,
    // weight and style, so a face drawn at several sizes shares one entry.
    for (auto& [raw, face] : byFont_)
        if (raw == font) return *face;
    const QString key = font.familyName() + '\n' + font.styleName() + '\n' + QString::number(font.weight()) +
                        '\n' + QString::number(int(font.style()));
    auto at = faces_.find(key);
    if (at == faces_.end()) {
        auto face = std::make_unique<Face>();
        try {
            face->number = pdf_.AddFace([font](std::string_view tag) {
                const QByteArray table = font.fontTable(QByteArray(tag.data(), tag.size()).constData());
                return std::string(table.constData(), static_cast<std::size_t>(table.size()));
            });
        } catch (const Error&) {
            // WriteSheetPdf catches this and redraws the whole sheet with Qt's PDF engine.
            throw FaceNotEmbeddable{};
        }
        at = faces_.emplace(key, std::move(face)).first;
    }
    // Remembered even when the face came from faces_, so the next lookup of this raw font takes
    // the quick path above.
    byFont_.emplace_back(font, at->second.get());
    return *at->second;
}

}  // namespace orufax::reports
