#include "client/reports/qt_cell_texts_paint.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace orufax::reports {

const CellTexts::Laid& CellTexts::Get(const QFont& font, int fontKey, double width, const QString& text) {
    QHash<QString, Laid>& texts = byFontAndWidth_[{fontKey, width}];
    auto at = texts.constFind(text);
    if (at != texts.constEnd()) return *at;
    return *texts.insert(text, Lay(font, fontKey, width, text));
}

CellTexts::Laid CellTexts::Lay(const QFont& font, int fontKey, double width, const QString& text) {
    Laid laid;
    // Most cells (a name, a fax number, a state) are one word that fits: one shaping
    // gives its glyphs and its width, which decides that nothing is cut. The painter
    // compares in 1/64 pixel, and so does this.
    if (!text.isEmpty() && !text.contains(' ') && !text.contains(QChar(0x9c))) {
        if (LayPlain(font, fontKey, width, text, true, laid)) return laid;
        double advance = 0;
        auto runs = Shape(font, text, advance);
        if (static_cast<int>(advance * 64.0) <= static_cast<int>(width * 64.0)) {
            laid.width = advance;
            for (const QGlyphRun& run : runs) laid.runs.push_back({0.0, Prepare(run, text)});
            return laid;
        }
    }
    if (LayWords(font, fontKey, width, text, laid)) return laid;
    const QFontMetricsF fm(font, &device_);
    const QString s = fm.elidedText(text, Qt::ElideRight, width);
    laid.width = fm.horizontalAdvance(s);
    qsizetype start = 0;
    while (start < s.size()) {
        qsizetype end = s.indexOf(' ', start);
        if (end < 0) end = s.size();
        if (end > start) {
            double advance = 0;
            const double left = fm.horizontalAdvance(s.left(start));
            const QString word = s.mid(start, end - start);
            for (const QGlyphRun& run : Shape(font, word, advance))
                laid.runs.push_back({left, Prepare(run, word)});
        }
        start = end + 1;
    }
    return laid;
}

// A text of several words that fits, as a job's heading: a blank ends what the shaper
// joins (the face kerns no pair with a blank), so the text is its words, each laid out
// once for all the texts it is in, at the advances of the words and blanks before it.
// False when the words do not fit and the text must be cut.
bool CellTexts::LayWords(const QFont& font, int fontKey, double width, const QString& text, Laid& laid) {
    Words& words = words_[fontKey];
    if (words.blank < 0) {
        double advance = 0;
        Shape(font, QStringLiteral(" "), advance);
        words.blank = advance;
    }
    std::vector<std::pair<double, const Laid*>> parts;
    double x = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(' ', start);
        if (end < 0) end = text.size();
        if (end > start) {
            const QString word = text.mid(start, end - start);
            if (word.contains(QChar(0x9c))) return false;
            auto at = words.laid.find(word);
            if (at == words.laid.end()) at = words.laid.emplace(word, LayWord(font, fontKey, word)).first;
            parts.emplace_back(x, &at->second);
            x += at->second.width;
        }
        if (end < text.size()) x += words.blank;
        start = end + 1;
    }
    if (static_cast<int>(x * 64.0) > static_cast<int>(width * 64.0)) return false;
    laid.width = x;
    for (const auto& [left, part] : parts)
        for (const Run& run : part->runs) laid.runs.push_back({left + run.left, run.prepared});
    return true;
}

CellTexts::Laid CellTexts::LayWord(const QFont& font, int fontKey, const QString& word) {
    Laid laid;
    if (LayPlain(font, fontKey, 1e9, word, false, laid)) return laid;
    double natural = 0;
    for (const QGlyphRun& run : Shape(font, word, natural)) laid.runs.push_back({0.0, Prepare(run, word)});
    laid.width = QFontMetricsF(font, &device_).horizontalAdvance(word);
    return laid;
}

int CellTexts::Prepare(const QGlyphRun& run, const QString& word) {
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    return canvas_.Prepare(run.rawFont(), glyphs.constData(), positions.constData(), glyphs.size(), word);
}

// A word of Hangul syllables, digits and the marks of numbers, dates and times, as
// names and fax numbers are: the shaper gives each of these characters one glyph and
// its own advance, whatever its neighbours (the face has no pairs of them to kern), so
// the word is laid out from each character's glyph and advance, known once per font,
// without shaping it. False for any other word, or one wider than `width`.
bool CellTexts::LayPlain(const QFont& font, int fontKey, double width, const QString& text, bool natural,
                         Laid& laid) {
    PlainFont& plain = plain_[fontKey];
    if (!plain.known) {
        plain.known = true;
        double unused = 0;
        const QList<QGlyphRun> probe = Shape(font, QStringLiteral("가"), unused);
        if (probe.size() == 1) {
            plain.raw = probe[0].rawFont();
            plain.chars.assign(0x10000, {});
        }
    }
    if (plain.chars.empty()) return false;
    glyphs_.clear();
    positions_.clear();
    double x = 0, overhang = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 0xac00 && u <= 0xd7a3) || (u >= '0' && u <= '9') || u == '-' || u == '/' || u == ':' ||
              u == '.' || u == ',' || u == '(' || u == ')'))
            return false;
        PlainChar& known = plain.chars[u];
        if (known.advance < 0) {
            const QList<quint32> g = plain.raw.glyphIndexesForString(QString(c));
            known.advance = 0;
            if (g.size() == 1 && g[0] != 0) {  // else not in the face: the shaper finds a font that has it
                known.glyph = g[0];
                known.advance = plain.raw.advancesForGlyphIndexes(g, QRawFont::SeparateAdvances).value(0).x();
                known.overhang = std::max(0.0, -QFontMetricsF(font, &device_).rightBearing(c));
            }
        }
        if (known.glyph == 0) return false;
        glyphs_.push_back(known.glyph);
        positions_.emplace_back(x, 0.0);
        x += known.advance;
        overhang = known.overhang;
    }
    // A line's width, as the shaper gives it, takes in the ink of its last glyph beyond
    // its advance; a word's advance among others does not.
    laid.width = natural ? x + overhang : x;
    if (static_cast<int>(laid.width * 64.0) > static_cast<int>(width * 64.0)) return false;
    laid.runs.push_back(
        {0.0, canvas_.Prepare(plain.raw, glyphs_.data(), positions_.data(), std::ssize(glyphs_), text)});
    return true;
}

// A word laid out as the painter lays out a text drawn at a point: one line, its glyphs
// on the baseline (y 0), from x 0; `advance` is its width.
QList<QGlyphRun> CellTexts::Shape(const QFont& font, const QString& word, double& advance) {
    QTextLayout layout(word, font, &device_);
    layout.setCacheEnabled(true);  // the glyphs shaped for the line, kept for its runs
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    advance = line.naturalTextWidth();
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions) p.ry() -= line.ascent();
        run.setPositions(positions);
    }
    return runs;
}

}  // namespace orufax::reports
