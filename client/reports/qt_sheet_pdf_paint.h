#pragma once
// The delivery sheet's pages as a PDF of this program's own writing (PdfWriter): the glyphs
// the painter would draw at the same points, and the same rectangles and lines. Needs Qt
// Gui but no widgets.
#include <QColor>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "client/reports/pdf_writer.h"
#include "client/reports/qt_cell_texts_paint.h"

class QPageLayout;

namespace orufax::reports {

// A face that cannot be embedded here (one without TrueType outlines, met in a fallback
// font): the sheet is then written by Qt's PDF engine instead.
struct FaceNotEmbeddable {};

// The pages as a PDF of their own: the same glyphs at the same points as the painter
// would draw them, and the same rectangles and lines, in a page of the same size.
class PdfCanvas final : public SheetCanvas {
public:
    PdfCanvas(PdfWriter& pdf, const QPageLayout& layout, int dpi);

    void Finish() { pdf_.EndPage(); }

    int Prepare(const QRawFont& font, const quint32* glyphs, const QPointF* positions, qsizetype count,
                const QString& word) override;

    void NewPage() override {
        pdf_.EndPage();
        pdf_.BeginPage(width_, height_, scale_, left_, top_);
    }
    void SetPen(const QColor& color) override { pen_ = Color(color); }
    void FillRect(const QRectF& r, const QColor& color) override {
        pdf_.FillRect(r.x(), r.y(), r.width(), r.height(), Color(color));
    }
    void Line(QPointF from, QPointF to) override { pdf_.Line(from.x(), from.y(), to.x(), to.y(), pen_, 1.0); }
    void Glyphs(QPointF origin, int prepared) override {
        const Run& run = runs_[static_cast<std::size_t>(prepared)];
        pdf_.Text(run.face, run.size, origin.x(), origin.y(), glyphs_.data() + run.begin,
                  dx_.data() + run.begin, dy_.data() + run.begin, run.count, pen_);
    }

private:
    struct Run {
        int face = 0;
        double size = 0;
        std::size_t begin = 0, count = 0;  // its glyphs and their places in glyphs_, dx_ and dy_
    };
    struct Face {
        int number = 0;
        std::vector<bool> asked = std::vector<bool>(0x110000);  // characters mapped to their glyphs
    };
    static PdfColor Color(const QColor& c) { return {c.redF(), c.greenF(), c.blueF()}; }

    // The face a font draws with: a face is embedded once, whatever the sizes it is drawn at.
    Face& FaceOf(const QRawFont& font);

    PdfWriter& pdf_;
    std::map<QString, std::unique_ptr<Face>> faces_;
    std::vector<std::pair<QRawFont, Face*>> byFont_;
    std::vector<Run> runs_;
    std::vector<uint16_t> glyphs_;
    std::vector<double> dx_, dy_;
    PdfColor pen_;
    double width_ = 0, height_ = 0, scale_ = 1, left_ = 0, top_ = 0;
};

}  // namespace orufax::reports
