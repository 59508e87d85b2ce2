#include "client/reports/qt_sheet_paint.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/reports/pdf_writer.h"

namespace orufax::reports {

namespace {

const QString& FontFamily() {
    static const QString family = [] {
        for (const char* file : {"/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
                                 "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"})
            if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
        return QString("NanumGothic");
    }();
    if (!QFontDatabase::hasFamily(family))
        throw Error("한글 글꼴(NanumGothic)이 없어 결과표를 만들 수 없습니다.",
                    "the fonts-nanum package is not installed");
    return family;
}

QString Q(const std::string& cp949) { return QString::fromStdString(Cp949ToUtf8ForDisplay(cp949)); }
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

enum class Kind { Job, JobContinued, Destination, NoRows, TotalsTitle, TotalsHeader, TotalsDay, TotalsAll };
struct Line {
    Kind kind;
    std::size_t job = 0;  // or the day's index
    std::size_t row = 0;
};

const QColor kRed(255, 0, 0);
const QColor kJobFill(232, 238, 247);
const QColor kHeaderFill(220, 220, 220);

// Column edges of the destination table and of the totals table, as fractions of the width.
constexpr double kDetailCols[] = {0.0, 0.07, 0.45, 0.65, 0.84, 1.0};
constexpr double kTotalCols[] = {0.0, 0.25, 0.40, 0.55, 0.70, 0.85, 1.0};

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

class PainterCanvas final : public SheetCanvas {
public:
    PainterCanvas(QPagedPaintDevice& device, QPainter& p) : device_(device), p_(p) {}
    int Prepare(const QRawFont& font, const quint32* glyphs, const QPointF* positions, qsizetype count,
                const QString&) override {
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(QList<quint32>(glyphs, glyphs + count));
        run.setPositions(QList<QPointF>(positions, positions + count));
        runs_.push_back(run);
        return static_cast<int>(runs_.size()) - 1;
    }
    void NewPage() override { device_.newPage(); }
    void SetPen(const QColor& color) override { p_.setPen(color); }
    void FillRect(const QRectF& r, const QColor& color) override { p_.fillRect(r, color); }
    void Line(QPointF from, QPointF to) override { p_.drawLine(from, to); }
    void Glyphs(QPointF origin, int prepared) override {
        p_.drawGlyphRun(origin, runs_[static_cast<std::size_t>(prepared)]);
    }

private:
    QPagedPaintDevice& device_;
    QPainter& p_;
    std::vector<QGlyphRun> runs_;
};

// A face that cannot be embedded here (one without TrueType outlines, met in a fallback
// font): the sheet is then written by Qt's PDF engine instead.
struct FaceNotEmbeddable {};

// The pages as a PDF of their own: the same glyphs at the same points as the painter
// would draw them, and the same rectangles and lines, in a page of the same size.
class PdfCanvas final : public SheetCanvas {
public:
    PdfCanvas(PdfWriter& pdf, const QPageLayout& layout, int dpi) : pdf_(pdf) {
        const QSizeF size = layout.pageSize().sizePoints();
        width_ = size.width();
        height_ = size.height();
        scale_ = 72.0 / dpi;
        const QRect paint = layout.paintRectPixels(dpi);
        left_ = paint.left() * scale_;
        top_ = paint.top() * scale_;
        pdf_.BeginPage(width_, height_, scale_, left_, top_);
    }

    void Finish() { pdf_.EndPage(); }

    int Prepare(const QRawFont& font, const quint32* glyphs, const QPointF* positions, qsizetype count,
                const QString& word) override {
        Face& face = FaceOf(font);
        Run prepared;
        prepared.face = face.number;
        prepared.size = font.pixelSize();
        for (qsizetype i = 0; i < count; ++i) {
            prepared.glyphs.push_back(static_cast<uint16_t>(glyphs[i]));
            prepared.dx.push_back(positions[i].x());
            prepared.dy.push_back(positions[i].y());
        }
        // Which character each glyph stands for, for the reader who copies or searches the
        // text: the face's own character map, asked once for each character.
        for (qsizetype i = 0; i < word.size(); ++i) {
            char32_t c = word[i].unicode();
            if (word[i].isHighSurrogate() && i + 1 < word.size() && word[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(word[i], word[i + 1]);
                ++i;
            }
            if (c >= face.asked.size() || face.asked[c]) continue;
            face.asked[c] = true;
            const QList<quint32> mapped = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
            if (mapped.size() == 1 && mapped[0] != 0)
                pdf_.MapGlyph(face.number, static_cast<uint16_t>(mapped[0]), std::u32string_view(&c, 1));
        }
        runs_.push_back(std::move(prepared));
        return static_cast<int>(runs_.size()) - 1;
    }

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
        pdf_.Text(run.face, run.size, origin.x(), origin.y(), run.glyphs.data(), run.dx.data(), run.dy.data(),
                  run.glyphs.size(), pen_);
    }

private:
    struct Run {
        int face = 0;
        double size = 0;
        std::vector<uint16_t> glyphs;
        std::vector<double> dx, dy;
    };
    struct Face {
        int number = 0;
        std::vector<bool> asked = std::vector<bool>(0x110000);  // characters mapped to their glyphs
    };
    static PdfColor Color(const QColor& c) { return {c.redF(), c.greenF(), c.blueF()}; }

    // The face a font draws with: a face is embedded once, whatever the sizes it is drawn at.
    Face& FaceOf(const QRawFont& font) {
        for (auto& [raw, face] : byFont_)
            if (raw == font) return *face;
        const QString key = font.familyName() + '\n' + font.styleName() + '\n' +
                            QString::number(font.weight()) + '\n' + QString::number(int(font.style()));
        auto at = faces_.find(key);
        if (at == faces_.end()) {
            auto face = std::make_unique<Face>();
            try {
                face->number = pdf_.AddFace([font](std::string_view tag) {
                    const QByteArray table = font.fontTable(QByteArray(tag.data(), tag.size()).constData());
                    return std::string(table.constData(), static_cast<std::size_t>(table.size()));
                });
            } catch (const Error&) {
                throw FaceNotEmbeddable{};
            }
            at = faces_.emplace(key, std::move(face)).first;
        }
        byFont_.emplace_back(font, at->second.get());
        return *at->second;
    }

    PdfWriter& pdf_;
    std::map<QString, std::unique_ptr<Face>> faces_;
    std::vector<std::pair<QRawFont, Face*>> byFont_;
    std::vector<Run> runs_;
    PdfColor pen_;
    double width_ = 0, height_ = 0, scale_ = 1, left_ = 0, top_ = 0;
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

    const Laid& Get(const QFont& font, int fontKey, double width, const QString& text) {
        QHash<QString, Laid>& texts = byFontAndWidth_[{fontKey, width}];
        auto at = texts.constFind(text);
        if (at != texts.constEnd()) return *at;
        return *texts.insert(text, Lay(font, fontKey, width, text));
    }

private:
    Laid Lay(const QFont& font, int fontKey, double width, const QString& text) {
        Laid laid;
        // Most cells (a name, a fax number, a state) are one word that fits: one shaping
        // gives its glyphs and its width, which decides that nothing is cut. The painter
        // compares in 1/64 pixel, and so does this.
        if (!text.isEmpty() && !text.contains(' ') && !text.contains(QChar(0x9c))) {
            if (LayPlain(font, fontKey, width, text, laid)) return laid;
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
    bool LayWords(const QFont& font, int fontKey, double width, const QString& text, Laid& laid) {
        Words& words = words_[static_cast<std::size_t>(fontKey)];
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

    Laid LayWord(const QFont& font, int fontKey, const QString& word) {
        Laid laid;
        if (LayPlain(font, fontKey, 1e9, word, laid)) return laid;
        for (const QGlyphRun& run : Shape(font, word, laid.width))
            laid.runs.push_back({0.0, Prepare(run, word)});
        return laid;
    }

    int Prepare(const QGlyphRun& run, const QString& word) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        return canvas_.Prepare(run.rawFont(), glyphs.constData(), positions.constData(), glyphs.size(), word);
    }

    // A word of Hangul syllables, digits and the marks of numbers, dates and times, as
    // names and fax numbers are: the shaper gives each of these characters one glyph and
    // its own advance, whatever its neighbours (the face has no pairs of them to kern), so
    // the word is laid out from each character's glyph and advance, known once per font,
    // without shaping it. False for any other word, or one wider than `width`.
    bool LayPlain(const QFont& font, int fontKey, double width, const QString& text, Laid& laid) {
        PlainFont& plain = plain_[static_cast<std::size_t>(fontKey)];
        if (!plain.known) {
            plain.known = true;
            double unused = 0;
            const QList<QGlyphRun> probe = Shape(font, QStringLiteral("가"), unused);
            if (probe.size() == 1) {
                plain.raw = probe[0].rawFont();
                plain.chars.assign(0x10000, {0, -1.0});
            }
        }
        if (plain.chars.empty()) return false;
        glyphs_.clear();
        positions_.clear();
        double x = 0;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (!((u >= 0xac00 && u <= 0xd7a3) || (u >= '0' && u <= '9') || u == '-' || u == '/' ||
                  u == ':' || u == '.' || u == ',' || u == '(' || u == ')'))
                return false;
            auto& [glyph, advance] = plain.chars[u];
            if (advance < 0) {
                const QList<quint32> g = plain.raw.glyphIndexesForString(QString(c));
                if (g.size() != 1 || g[0] == 0) {
                    advance = 0;  // not in the face: the shaper finds a font that has it
                } else {
                    glyph = g[0];
                    advance = plain.raw.advancesForGlyphIndexes(g, QRawFont::SeparateAdvances).value(0).x();
                }
            }
            if (glyph == 0) return false;
            glyphs_.push_back(glyph);
            positions_.emplace_back(x, 0.0);
            x += advance;
        }
        if (static_cast<int>(x * 64.0) > static_cast<int>(width * 64.0)) return false;
        laid.width = x;
        laid.runs.push_back(
            {0.0, canvas_.Prepare(plain.raw, glyphs_.data(), positions_.data(), std::ssize(glyphs_), text)});
        return true;
    }

    // A word laid out as the painter lays out a text drawn at a point: one line, its glyphs
    // on the baseline (y 0), from x 0; `advance` is its width.
    QList<QGlyphRun> Shape(const QFont& font, const QString& word, double& advance) {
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

    struct Words {
        double blank = -1;                       // the advance of a blank
        std::unordered_map<QString, Laid> laid;  // nodes stay where they are as it grows
    };
    struct PlainFont {
        bool known = false;
        QRawFont raw;
        std::vector<std::pair<quint32, double>>
            chars;  // glyph and advance by character; advance < 0: not yet asked
    };

    QPaintDevice& device_;
    SheetCanvas& canvas_;
    std::map<std::pair<int, double>, QHash<QString, Laid>> byFontAndWidth_;
    std::array<PlainFont, 4> plain_;
    std::array<Words, 4> words_;
    std::vector<quint32> glyphs_;
    std::vector<QPointF> positions_;
};

// The sheet's lines on pages of `perPage` lines: a job's heading never ends a page, and a
// job that goes on over a page break is named again at the top of the next page; the
// totals' title stays with their header and first day.
std::vector<std::vector<Line>> LayOutPages(const Sheet& sheet, std::size_t perPage) {
    std::vector<Line> lines;
    for (std::size_t j = 0; j < sheet.jobs.size(); ++j) {
        lines.push_back({Kind::Job, j});
        if (sheet.jobs[j].destinations.empty()) lines.push_back({Kind::NoRows, j});
        for (std::size_t r = 0; r < sheet.jobs[j].destinations.size(); ++r)
            lines.push_back({Kind::Destination, j, r});
    }
    lines.push_back({Kind::TotalsTitle});
    lines.push_back({Kind::TotalsHeader});
    for (std::size_t d = 0; d < sheet.days.size(); ++d) lines.push_back({Kind::TotalsDay, d});
    lines.push_back({Kind::TotalsAll});

    std::vector<std::vector<Line>> pages(1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        auto* current = &pages.back();
        const std::size_t left = perPage - current->size();
        const bool keepWithNext = line.kind == Kind::Job || line.kind == Kind::TotalsTitle;
        const std::size_t together = line.kind == Kind::TotalsTitle ? 3 : 2;
        if (left == 0 || (keepWithNext && left < together && !current->empty())) {
            pages.emplace_back();
            current = &pages.back();
            if (line.kind == Kind::Destination) current->push_back({Kind::JobContinued, line.job});
        }
        current->push_back(line);
    }
    return pages;
}

// Draws the sheet's page parts: its fonts, the cell texts shaped once, the page's width
// and the height of a line.
class SheetPainter {
public:
    SheetPainter(QPaintDevice& device, SheetCanvas& canvas, const Sheet& sheet, double width, double mm,
                 double rowH)
        : c_(canvas), sheet_(sheet), texts_(device, canvas), w_(width), mm_(mm), rowH_(rowH) {
        body_.setPointSizeF(9);
        bold_ = body_;
        bold_.setBold(true);
        title_ = bold_;
        title_.setPointSizeF(15);
        small_ = body_;
        small_.setPointSizeF(8);
        for (std::size_t f = 0; f < std::size(fonts_); ++f) {
            const QFontMetricsF fm(*fonts_[f], &device);
            ascent_[f] = fm.ascent();
            descent_[f] = fm.descent();
        }
    }

    // The title, the account, the filters and the column header of a page.
    void PageHeader(const QString& account, const QString& filters) {
        c_.SetPen(Qt::black);
        SetFont(title_);
        Words(QRectF(0, 0, w_, 9 * mm_), U("팩스 전송 결과표"), Qt::AlignLeft);
        SetFont(body_);
        Words(QRectF(0, 0, w_, 9 * mm_), account, Qt::AlignRight);
        Words(QRectF(0, 9 * mm_, w_, 6 * mm_), filters, Qt::AlignLeft);
        c_.Line(QPointF(0, 16 * mm_), QPointF(w_, 16 * mm_));
        double y = 17.5 * mm_;
        c_.FillRect(QRectF(0, y, w_, rowH_), kHeaderFill);
        SetFont(bold_);
        const char* heads[] = {"NO", "상    호", "팩스번호", "완료시간", "전송상태"};
        for (int c = 0; c < 5; ++c) Words(Cell(kDetailCols, c, y), U(heads[c]), Qt::AlignHCenter);
    }

    // One line of the sheet, its top at `y`.
    void PaintLine(const Line& line, double y) {
        switch (line.kind) {
            case Kind::Job:
            case Kind::JobContinued: {
                const SheetJob& job = sheet_.jobs[line.job];
                const auto& c = job.row.cells;
                c_.FillRect(QRectF(0, y, w_, rowH_), kJobFill);
                SetFont(bold_);
                c_.SetPen(job.row.resend ? QColor(0, 0, 255) : Qt::black);
                QString s = U("[") + Q(c[6].empty() ? std::string("-") : c[6]) + U("]  전송번호 ") + Q(c[0]) +
                            U("   전송시간 ") + Q(c[1]);
                if (line.kind == Kind::JobContinued) s += U("  (계속)");
                Words(QRectF(1.2 * mm_, y, w_ * 0.66, rowH_), s, Qt::AlignLeft);
                c_.SetPen(Qt::black);
                SetFont(body_);
                Words(QRectF(w_ * 0.66, y, w_ * 0.34 - 1.2 * mm_, rowH_),
                      U("총 ") + Q(c[2]) + U("  성공 ") + Q(c[3]) + U("  실패 ") + Q(c[4]), Qt::AlignRight);
                break;
            }
            case Kind::NoRows: {
                const SheetJob& job = sheet_.jobs[line.job];
                SetFont(body_);
                c_.SetPen(Qt::darkGray);
                const bool waiting = job.row.cells[7].find(".csv") != std::string::npos || !job.reported;
                Words(Cell(kDetailCols, 1, y).united(Cell(kDetailCols, 4, y)),
                      waiting ? U("결과 리포트를 아직 받지 않았습니다.") : U("표시할 수신처가 없습니다."),
                      Qt::AlignLeft);
                c_.SetPen(Qt::black);
                break;
            }
            case Kind::Destination: {
                const DetailRow& d = sheet_.jobs[line.job].destinations[line.row];
                SetFont(body_);
                c_.SetPen(d.failed ? kRed : QColor(Qt::black));
                Words(Cell(kDetailCols, 0, y), U(d.number), Qt::AlignHCenter);
                Words(Cell(kDetailCols, 1, y), Q(d.name), Qt::AlignLeft);
                Words(Cell(kDetailCols, 2, y), Q(d.faxNumber), Qt::AlignLeft);
                Words(Cell(kDetailCols, 3, y), Q(d.completionTime), Qt::AlignHCenter);
                if (d.failed) SetFont(bold_);
                Words(Cell(kDetailCols, 4, y), Q(d.status), Qt::AlignHCenter);
                c_.SetPen(QColor(225, 225, 225));
                c_.Line(QPointF(0, y + rowH_), QPointF(w_, y + rowH_));
                c_.SetPen(Qt::black);
                break;
            }
            case Kind::TotalsTitle:
                SetFont(bold_);
                c_.Line(QPointF(0, y + 0.5 * mm_), QPointF(w_, y + 0.5 * mm_));
                Words(QRectF(0, y, w_, rowH_), U("일자별 합계"), Qt::AlignLeft);
                break;
            case Kind::TotalsHeader: {
                c_.FillRect(QRectF(0, y, w_, rowH_), kHeaderFill);
                SetFont(bold_);
                const char* t[] = {"일자", "전송건수", "수신처", "성공", "실패", "대기"};
                for (int c = 0; c < 6; ++c) Words(Cell(kTotalCols, c, y), U(t[c]), Qt::AlignHCenter);
                break;
            }
            case Kind::TotalsDay:
            case Kind::TotalsAll: {
                const SheetTotals& t = line.kind == Kind::TotalsAll ? sheet_.all : sheet_.days[line.job];
                SetFont(line.kind == Kind::TotalsAll ? bold_ : body_);
                if (line.kind == Kind::TotalsAll) c_.FillRect(QRectF(0, y, w_, rowH_), kJobFill);
                Words(Cell(kTotalCols, 0, y), line.kind == Kind::TotalsAll ? U("합계") : Q(t.day),
                      Qt::AlignHCenter);
                const std::size_t values[] = {t.jobs, t.destinations, t.delivered, t.failed, t.waiting};
                for (int c = 0; c < 5; ++c) {
                    c_.SetPen(c == 3 && t.failed > 0 ? kRed : QColor(Qt::black));
                    Words(Cell(kTotalCols, c + 1, y), QString::number(values[c]), Qt::AlignRight);
                }
                c_.SetPen(Qt::black);
                break;
            }
        }
    }

    // "n  /  count" at the foot of the page.
    void PageFooter(std::size_t page, std::size_t pages, double pageHeight) {
        SetFont(small_);
        c_.SetPen(Qt::black);
        Words(QRectF(0, pageHeight - 6 * mm_, w_, 6 * mm_), QString("%1  /  %2").arg(page + 1).arg(pages),
              Qt::AlignHCenter);
    }

private:
    void SetFont(const QFont& font) {
        fontKey_ =
            static_cast<int>(std::find(std::begin(fonts_), std::end(fonts_), &font) - std::begin(fonts_));
    }

    QRectF Cell(const double* cols, int c, double y) const {
        return QRectF(cols[c] * w_ + 1.2 * mm_, y, (cols[c + 1] - cols[c]) * w_ - 2.4 * mm_, rowH_);
    }

    void Words(const QRectF& r, const QString& s, int align) {
        const CellTexts::Laid& laid = texts_.Get(*fonts_[fontKey_], fontKey_, r.width(), s);
        double x = r.left();
        if (align & Qt::AlignHCenter)
            x = r.left() + (r.width() - laid.width) / 2;
        else if (align & Qt::AlignRight)
            x = r.right() - laid.width;
        const double baseline = r.top() + (r.height() + ascent_[fontKey_] - descent_[fontKey_]) / 2;
        for (const CellTexts::Run& run : laid.runs) {
            // The painter keeps a text's origin in 1/64 pixel, cut toward zero, and adds the
            // glyphs' advances to it: the origin is cut here alike, so that each glyph lands
            // where the painter would have put it, to the last 1/64.
            const double origin = static_cast<int>((x + run.left) * 64.0) / 64.0;
            c_.Glyphs(QPointF(origin, baseline), run.prepared);
        }
    }

    SheetCanvas& c_;
    const Sheet& sheet_;
    CellTexts texts_;
    QFont body_{FontFamily()}, bold_, title_, small_;
    const QFont* fonts_[4] = {&body_, &bold_, &title_, &small_};
    double ascent_[4], descent_[4];
    int fontKey_ = 0;
    double w_, mm_, rowH_;
};

}  // namespace

namespace {

// Every page of the sheet on `canvas`; `device` gives the fonts' measures and the page.
void DrawSheet(QPagedPaintDevice& device, SheetCanvas& canvas, const Sheet& sheet,
               const SheetHeading& heading, const SheetProgress& progress) {
    const int dpi = device.logicalDpiY();
    const QRectF page(QPointF(0, 0), device.pageLayout().paintRectPixels(dpi).size());
    const double mm = dpi / 25.4;
    const double rowH = 5.2 * mm;
    const double headerH = 24 * mm;  // title, period, rule, column header
    const double footerH = 8 * mm;
    const std::size_t perPage =
        std::max<std::size_t>(4, static_cast<std::size_t>((page.height() - headerH - footerH) / rowH));
    const std::vector<std::vector<Line>> pages = LayOutPages(sheet, perPage);

    SheetPainter painter(device, canvas, sheet, page.width(), mm, rowH);
    const QString account = U("계정: ") + U(heading.account);
    QString filters = U("조회: ") + U(heading.period) + U("    구분: ") + U(heading.type);
    if (heading.failedOnly) filters += U("    실패건만");
    for (std::size_t n = 0; n < pages.size(); ++n) {
        if (!(progress ? progress(n, pages.size()) : true)) throw SheetCancelled();
        if (n > 0) canvas.NewPage();
        painter.PageHeader(account, filters);
        double y = headerH;
        for (const Line& line : pages[n]) {
            painter.PaintLine(line, y);
            y += rowH;
        }
        painter.PageFooter(n, pages.size(), page.height());
    }
    if (progress && !progress(pages.size(), pages.size())) throw SheetCancelled();
}

QPageLayout SheetPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Millimeter);
}

constexpr int kPdfResolution = 300;

// The sheet drawn by Qt's PDF engine into `out`: the way for a face this file's own
// writer cannot embed.
void PaintSheetPdf(QIODevice& out, const Sheet& sheet, const SheetHeading& heading,
                   const SheetProgress& progress) {
    QPdfWriter writer(&out);
    writer.setResolution(kPdfResolution);
    writer.setCreator("OruFax");
    writer.setTitle(U("팩스 전송 결과표 ") + U(heading.period));
    PaintSheet(writer, sheet, heading, progress);
}

// The sheet as a PDF of this file's own writing into `temporary`. Qt's PDF engine writes
// every glyph as its own move and show and compresses all of it; the pages here are the
// same glyphs, rectangles and lines, each line of glyphs written as one text.
void WriteOwnSheetPdf(TemporaryFile& temporary, const Sheet& sheet, const SheetHeading& heading,
                      const SheetProgress& progress) {
    // The fonts' measures of a PDF device, as Qt's engine would lay the texts out.
    QBuffer unused;
    QPdfWriter device(&unused);
    device.setResolution(kPdfResolution);
    device.setPageLayout(SheetPageLayout());

    PdfWriter pdf([&](std::string_view bytes) { temporary.Write(bytes); },
                  [](std::string_view bytes) {
                      const QByteArray packed = qCompress(reinterpret_cast<const uchar*>(bytes.data()),
                                                          static_cast<qsizetype>(bytes.size()), 1);
                      // qCompress puts the length before the zlib stream
                      return std::string(packed.constData() + 4, static_cast<std::size_t>(packed.size() - 4));
                  });
    PdfCanvas canvas(pdf, device.pageLayout(), kPdfResolution);
    DrawSheet(device, canvas, sheet, heading, progress);
    canvas.Finish();
    const QString title = U("팩스 전송 결과표 ") + U(heading.period);
    pdf.Finish({title.toStdU16String(), u"OruFax", u"OruFax",
                QDateTime::currentDateTimeUtc().toString("'D:'yyyyMMddHHmmss'Z'").toStdString()});
}

}  // namespace

void PaintSheet(QPagedPaintDevice& device, const Sheet& sheet, const SheetHeading& heading,
                const SheetProgress& progress) {
    device.setPageLayout(SheetPageLayout());
    QPainter p;
    if (!p.begin(&device)) throw Error("결과표를 그릴 수 없습니다.");
    PainterCanvas canvas(device, p);
    try {
        DrawSheet(device, canvas, sheet, heading, progress);
    } catch (...) {
        p.end();
        throw;
    }
    p.end();
}

void WriteSheetPdf(const std::filesystem::path& file, const Sheet& sheet, const SheetHeading& heading,
                   const SheetProgress& progress) {
    // Written into a new file beside the file that no one else can have made or linked,
    // and renamed over it when complete; a cancel or a failure removes it.
    {
        TemporaryFile temporary = TemporaryFile::Beside(file, {.mode = 0644, .flush = false});
        try {
            WriteOwnSheetPdf(temporary, sheet, heading, progress);
            temporary.RenameTo(file);
            return;
        } catch (const FaceNotEmbeddable&) {
        }
    }
    TemporaryFile temporary = TemporaryFile::Beside(file, {.mode = 0644, .flush = false});
    {
        QFile out;
        if (!out.open(temporary.Fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            throw FileError("cannot write " + file.string() + ": " + out.errorString().toStdString());
        PaintSheetPdf(out, sheet, heading, progress);
        // The writer reports no failure of its own (a full disk): the file does.
        if (!out.flush() || out.error() != QFileDevice::NoError || out.size() == 0)
            throw FileError("cannot write " + file.string() + ": " + out.errorString().toStdString());
    }
    temporary.RenameTo(file);
}

}  // namespace orufax::reports
