#include "client/reports/qt_sheet_paint.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/reports/pdf_writer.h"
#include "client/reports/qt_cell_texts_paint.h"
#include "client/reports/qt_sheet_pdf_paint.h"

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
