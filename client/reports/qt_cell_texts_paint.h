#pragma once
// The texts of the delivery sheet's cells, laid out once each for every page that shows
// them, and the canvas they are drawn on (a painter, or the sheet's own PDF). Needs Qt Gui
// (a QGuiApplication for the fonts) but no widgets.
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class QColor;
class QPaintDevice;
class QRectF;

namespace orufax::reports {

// Where the sheet's pages are drawn: a painter (a printer, or Qt's own PDF), or a PDF
// written here. Each distinct text is laid out once, and Prepare is told of each of its
// glyph runs then; what it returns comes back with every drawing of that run.
class SheetCanvas {
public:
    virtual ~SheetCanvas() = default;
    // Glyphs of `font` at their positions from the text's origin, `word` the characters
    // they show.
    virtual int Prepare(const QRawFont& font, const quint32* glyphs, const QPointF* positions,
                        qsizetype count, const QString& word) = 0;
    virtual void NewPage() = 0;
    virtual void SetPen(const QColor& color) = 0;
    virtual void FillRect(const QRectF& r, const QColor& color) = 0;
    virtual void Line(QPointF from, QPointF to) = 0;
    virtual void Glyphs(QPointF origin, int prepared) = 0;
};

// A text of a cell laid out once: a sheet repeats the same names, states, times and
// headings thousands of times, and shaping them is most of the work of a page. Each
// distinct text of a font and a width is cut to the width, measured and shaped here once;
// the pages draw the shaped glyphs at the positions the measures give.
//
// Words are drawn one by one and a blank is left as a gap: the embedded font's blank glyph
// would otherwise be read back from the PDF as a control character, and a text extractor
// would join the words.
class CellTexts {
public:
    CellTexts(QPaintDevice& device, SheetCanvas& canvas) : device_(device), canvas_(canvas) {}

    struct Run {
        double left;   // its distance from the text's left end
        int prepared;  // what the canvas made of it
    };
    struct Laid {
        double width = 0;  // of the whole text, blanks included
        std::vector<Run> runs;
    };

    // `text` in `font` (which `fontKey`, a small number, stands for) cut to `width`, as
    // the painter would lay it out drawn at a point; the same text again is not laid out
    // again. The reference holds as long as the CellTexts.
    const Laid& Get(const QFont& font, int fontKey, double width, const QString& text);

private:
    struct Words {
        double blank = -1;                       // the advance of a blank
        std::unordered_map<QString, Laid> laid;  // nodes stay where they are as it grows
    };
    struct PlainChar {
        quint32 glyph = 0;
        double advance = -1;  // < 0: not yet asked
        double overhang = 0;  // of its ink beyond its advance
    };
    struct PlainFont {
        bool known = false;
        QRawFont raw;
        std::vector<PlainChar> chars;  // by character
    };

    Laid Lay(const QFont& font, int fontKey, double width, const QString& text);
    int Prepare(const QGlyphRun& run, const QString& word);
    // `natural`: the width of a line of its own, else the advance among other words.
    bool LayPlain(const QFont& font, int fontKey, double width, const QString& text, bool natural,
                  Laid& laid);
    bool LayWords(const QFont& font, int fontKey, double width, const QString& text, Laid& laid);
    Laid LayWord(const QFont& font, int fontKey, const QString& word);
    QList<QGlyphRun> Shape(const QFont& font, const QString& word, double& advance);

    QPaintDevice& device_;
    SheetCanvas& canvas_;
    std::map<std::pair<int, double>, QHash<QString, Laid>> byFontAndWidth_;
    std::map<int, PlainFont> plain_;
    std::map<int, Words> words_;
    std::vector<quint32> glyphs_;
    std::vector<QPointF> positions_;
};

}  // namespace orufax::reports
