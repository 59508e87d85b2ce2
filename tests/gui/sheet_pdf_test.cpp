// The delivery sheet's PDF against the same pages drawn by Qt's own PDF engine (the way
// the sheet is printed): the same words at the same places, the same text as pdftotext
// reads it, the Korean faces embedded; and a cancelled PDF leaves the older file.
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "client/reports/qt_cell_texts_paint.h"
#include "client/reports/qt_sheet_paint.h"
#include "gtest/gtest.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using orufax::test::K;
using orufax::test::TempDir;

namespace orufax::reports {
namespace {

// Asks the shell's `command -v` whether the tool can be found on the PATH, with its output
// discarded; `std::system` gives 0 only when that lookup succeeded, which is how the PDF test
// decides to skip.
bool HasTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the command through the shell and collects all of its standard output in 64 KiB reads until
// `fread` returns 0. If `popen` fails, the result is an empty string, not an error. Standard error
// is not captured unless the command redirects it itself, as the `pdfinfo` check below does.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A sheet of what a page cuts, splits or kerns: a name too long for its cell, names of
// several words, Latin letters the face kerns, signs and Hanja from the code page, a job
// over two pages, a failure, a job without rows, and a day's totals.
Sheet TrickySheet() {
    Sheet sheet;
    // Ten names, used in turn as `names[r % 10]`: row 9 gets the empty name, and row 10 starts
    // over with the long name.
    const char* names[] = {"가나다라마바사아자차카타파하 농산물 도매시장 중앙 청과 주식회사 본점 영업부",
                           "김 철수  상회",
                           "AVAToWaYo Tea",
                           "=1+2+A1",
                           "\"큰\" 농원, 본점",
                           "☎ ㈜대박 ① ½ Ω",
                           "漢江 物産",
                           "대박상회39981",
                           "",
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"};
    const char* states[] = {"성공", "통화중", "응답없음", "팩스아님", "NOFX"};
    // Three jobs. Job 0 has 70 rows. Job 1 has 12 rows, is a resend and carries job 0's number in
    // its sixth cell. Job 2 has no rows and is the one not reported.
    for (int j = 0; j < 3; ++j) {
        SheetJob job;
        // Only the third job (`j == 2`) is unreported; the test expects the sheet to print the
        // not-yet-received sentence for it.
        job.reported = j != 2;
        job.row.cells = {
            std::to_string(40000001 + j), "2026/12/16 1" + std::to_string(j) + ":00", "70", "60", "10",
            j == 1 ? "40000001" : "",     K(j == 0 ? "판매원표" : "종합계산서"),      ""};
        job.row.resend = j == 1;
        const int rows = j == 0 ? 70 : j == 1 ? 12 : 0;
        for (int r = 0; r < rows; ++r) {
            DetailRow d;
            d.number = std::to_string(r + 1);
            d.name = K(names[r % std::size(names)]);
            d.faxNumber = "031-" + std::to_string(100 + r) + "-" + std::to_string(1000 + 7 * r);
            // Every ninth row, starting at row 4 (rows 4, 13, 22, ...), has an empty completion
            // time.
            d.completionTime = r % 9 == 4 ? "" : "12/16 10:" + std::to_string(10 + r % 50);
            d.status = K(states[r % std::size(states)]);
            // Only rows whose status is the first of the five states count as not failed. Job 0's
            // 70 rows give 14 of these and 56 failures; job 1's 12 rows give 3 and 9. That makes
            // 82 rows, 17 and 65, the figures in the second day's entry below.
            d.failed = r % std::size(states) != 0;
            job.destinations.push_back(d);
        }
        sheet.jobs.push_back(job);
    }
    sheet.days = {{"2026/12/15", 1, 1, 0, 1, 0}, {"2026/12/16", 3, 82, 17, 65, 0}};
    // The overall line is the sum of the two days: 1+3 jobs, 1+82 rows, 0+17 and 1+65.
    sheet.all = {"", 4, 83, 17, 66, 0};
    return sheet;
}

// One heading for both writers, so the heading words are the same in the two PDFs being compared.
const SheetHeading kHeading{"demo", "2026/12/15 ~ 2026/12/16", "모든전송건", true};

// The same pages through Qt's engine.
void WriteQtPdf(const fs::path& file, const Sheet& sheet) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    // The resolution is set before `PaintSheet` runs, so the painter works at 300 dots per inch
    // for the whole document.
    writer.setResolution(300);
    PaintSheet(writer, sheet, kHeading);
}

// One word as `pdftotext -bbox` reports it: its box in points, then its text.
struct Word {
    double x0, y0, x1, y1;
    std::string text;
};

// pdftotext -bbox: every word with its box, page by page.
std::vector<Word> Words(const fs::path& pdf) {
    // The path is single-quoted for the shell, and `-` sends the HTML to standard output so
    // `Output` can read it.
    const std::string html = Output("pdftotext -bbox '" + pdf.string() + "' -");
    std::vector<Word> words;
    // The regex is compiled once. It takes each `<word>` element with its four coordinates in
    // order; the text is kept as written in the HTML, entities included, and both files are read
    // the same way.
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back(
            {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
    return words;
}

TEST(SheetPdf, TheSameWordsAtTheSamePlacesAsQtsEngineDrawsThem) {
    if (!HasTool("pdftotext") || !HasTool("pdffonts")) GTEST_SKIP() << "poppler-utils is not installed";
    TempDir dir;
    const Sheet sheet = TrickySheet();
    WriteSheetPdf(dir / "own.pdf", sheet, kHeading);
    WriteQtPdf(dir / "qt.pdf", sheet);

    // Words are compared by position in reading order. The count must be over 500, so an empty or
    // cut-short extraction cannot pass by matching another empty one.
    const std::vector<Word> own = Words(dir / "own.pdf"), qt = Words(dir / "qt.pdf");
    ASSERT_GT(qt.size(), 500u);
    ASSERT_EQ(own.size(), qt.size());
    for (std::size_t i = 0; i < qt.size(); ++i) {
        SCOPED_TRACE("word " + std::to_string(i) + " \"" + qt[i].text + "\"");
        EXPECT_EQ(own[i].text, qt[i].text);
        // A tolerance of 0.02 points on each edge: the boxes must agree to within rounding, not
        // only roughly.
        EXPECT_NEAR(own[i].x0, qt[i].x0, 0.02);
        EXPECT_NEAR(own[i].x1, qt[i].x1, 0.02);
        EXPECT_NEAR(own[i].y0, qt[i].y0, 0.02);
        EXPECT_NEAR(own[i].y1, qt[i].y1, 0.02);
    }
    // Plain mode checks the reading order of the text; `-layout` also checks that the columns line
    // up the same way. The list of phrases makes sure each hard case from `TrickySheet` survived
    // as text.
    for (const char* mode : {"", "-layout "}) {
        SCOPED_TRACE(mode);
        const std::string ownText =
            Output(std::string("pdftotext ") + mode + "'" + (dir / "own.pdf").string() + "' -");
        EXPECT_EQ(ownText,
                  Output(std::string("pdftotext ") + mode + "'" + (dir / "qt.pdf").string() + "' -"));
        for (const char* text :
             {"팩스 전송 결과표", "계정: demo", "실패건만", "AVAToWaYo Tea", "㈜대박", "漢江", "(계속)",
              "결과 리포트를 아직 받지 않았습니다.", "일자별 합계", "2 / 2"})
            EXPECT_NE(ownText.find(text), std::string::npos) << text;
    }
    // `pdffonts` columns are name, type, encoding, embedded, subset and unicode. Both faces must
    // be embedded in full (subset "no") with a Unicode map, under names without a subset prefix.
    const std::string fonts = Output("pdffonts '" + (dir / "own.pdf").string() + "'");
    EXPECT_TRUE(std::regex_search(fonts, std::regex("\nNanumGothic +CID TrueType +Identity-H +yes +no +yes")))
        << fonts;
    EXPECT_TRUE(
        std::regex_search(fonts, std::regex("\nNanumGothicBold +CID TrueType +Identity-H +yes +no +yes")))
        << fonts;
    const std::string info = Output("pdfinfo '" + (dir / "own.pdf").string() + "'");
    // 595 x 842 points is A4. The title must combine the sheet's name with the heading's period.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +595 x 842 pts \\(A4\\)"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Title: +팩스 전송 결과표 2026/12/15 ~ 2026/12/16")))
        << info;
    // Only standard error reaches the pipe, because stdout is sent to `/dev/null` after `2>&1`.
    // Any warning while parsing the file fails the test.
    EXPECT_EQ(Output("pdfinfo '" + (dir / "own.pdf").string() + "' 2>&1 >/dev/null"), "")
        << "poppler complains";
}

// The progress callback lets the first report (`done` 0) go on and stops at the second (`done` 1),
// so it is asked exactly twice. The cancel must then leave the earlier bytes in place, and the
// folder must hold only that one file, with no partial or temporary PDF left behind.
TEST(SheetPdf, ACancelLeavesTheOlderFileAndNoOther) {
    TempDir dir;
    const fs::path file = dir / "sheet.pdf";
    orufax::test::WriteBytes(file, "older");
    std::size_t asked = 0;
    EXPECT_THROW(WriteSheetPdf(file, TrickySheet(), kHeading,
                               [&](std::size_t done, std::size_t) { return ++asked, done < 1; }),
                 SheetCancelled);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(orufax::test::ReadBytes(file), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The layout of a cell's text against Qt's shaper: the glyphs and their places of the whole
// text (its blanks left out), and its width.
class RecordingCanvas final : public SheetCanvas {
public:
    // The glyphs and positions of one `Prepare` call, copied so they outlive the caller's arrays.
    struct Prepared {
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    // Returns the index of the recorded entry. `CellTexts` keeps this handle in `Run::prepared`,
    // and the test uses it to look up what was laid out. All the drawing calls below do nothing,
    // because only the layout is checked.
    int Prepare(const QRawFont&, const quint32* glyphs, const QPointF* positions, qsizetype count,
                const QString&) override {
        prepared.push_back(
            {QList<quint32>(glyphs, glyphs + count), QList<QPointF>(positions, positions + count)});
        return static_cast<int>(prepared.size()) - 1;
    }
    void NewPage() override {}
    void SetPen(const QColor&) override {}
    void FillRect(const QRectF&, const QColor&) override {}
    void Line(QPointF, QPointF) override {}
    void Glyphs(QPointF, int) override {}
    std::vector<Prepared> prepared;
};

TEST(SheetCellTexts, LaidOutAsTheShaperLaysOutTheWholeText) {
    // The PDF writer only serves as the measuring device at the sheet's 300 dpi; the bytes it
    // writes go into an unread buffer.
    QBuffer unused;
    QPdfWriter device(&unused);
    device.setResolution(300);
    QFont body("NanumGothic");
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    RecordingCanvas canvas;
    CellTexts texts(device, canvas);

    QStringList samples = {"대박상회12345",
                           "031-000-0001",
                           "12/16 10:05",
                           "(계속)",
                           "1,234.5",
                           "02-1234-5678",
                           "[WP]  전송번호 30000000   전송시간 2026/12/16 06:00",
                           "총 20  성공 12  실패 8",
                           "AVAToWaYo Tea",
                           "=1+2+A1",
                           "김 철수  상회",
                           "12:00/(3),4-5.6"};
    // Every 97th Hangul syllable after a digit and before a sign, in words of six.
    QString run;
    // Walks the Hangul syllable block in steps of 97, adding a digit, the syllable and a sign for
    // each step. The first step, 0xAC00 (44032), gives digit 2 (44032 % 10), then 가, then `:`
    // (44032 % 7 = 2). A run is flushed at 18 characters (six triples); a shorter run left at the
    // end of the loop is not added.
    for (char16_t c = 0xac00; c <= 0xd7a3; c += 97) {
        run += QChar(u'0' + c % 10);
        run += QChar(c);
        run += QChar(u"-/:.,()"[c % 7]);
        if (run.size() >= 18) samples << run, run.clear();
    }
    // Each of the 17 digits and signs is tried alone, after 가 and before 힣, which tests where a
    // lone sign joins or splits from Hangul.
    for (QChar c : QString("0123456789-/:.,()"))
        samples << QString(c) << QString("가") + c << QString(c) + "힣";
    // About 53 single syllables spread over the block, one every 211 code points.
    for (char16_t c = 0xac00; c <= 0xd7a3; c += 211) samples << QString(QChar(c));
    int index = 0;
    // `index` is 0 for the regular face and 1 for bold; it is passed to `Get` alongside the font.
    for (const QFont* font : {&body, &bold}) {
        const QFontMetricsF fm(*font, &device);
        for (const QString& text : samples) {
            SCOPED_TRACE(text.toStdString());
            // A width of 4000 is wide enough that the widths expected below are those of the uncut
            // text.
            const CellTexts::Laid& laid = texts.Get(*font, index % 2, 4000, text);
            QTextLayout layout(text, *font, &device);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            // One word is as wide as its line, ink included; words together are as wide
            // as their advances (where the blanks are).
            EXPECT_EQ(laid.width, text.contains(' ') ? fm.horizontalAdvance(text) : line.naturalTextWidth());
            // (place, glyph) of every glyph but the blanks, from the left
            std::vector<std::pair<double, quint32>> expected, laidOut;
            // The glyph index of a space in the first run's font; `value(0)` gives 0 when there is
            // no run. Spaces are dropped from the expected list because the laid runs leave blanks
            // out.
            const quint32 blank = layout.glyphRuns().value(0).rawFont().glyphIndexesForString(" ").value(0);
            for (const QGlyphRun& r : layout.glyphRuns())
                for (qsizetype i = 0; i < r.glyphIndexes().size(); ++i)
                    if (r.glyphIndexes()[i] != blank)
                        expected.emplace_back(r.positions()[i].x(), r.glyphIndexes()[i]);
            for (const CellTexts::Run& r : laid.runs) {
                const auto& p = canvas.prepared[static_cast<std::size_t>(r.prepared)];
                for (qsizetype i = 0; i < p.glyphs.size(); ++i)
                    laidOut.emplace_back(r.left + p.positions[i].x(), p.glyphs[i]);
            }
            // Both lists are sorted by place, then glyph, so the check ignores how the text was
            // split into runs and in what order they were prepared.
            std::sort(expected.begin(), expected.end());
            std::sort(laidOut.begin(), laidOut.end());
            EXPECT_EQ(laidOut, expected);
        }
        ++index;
    }
    // Cut to a width: what the painter's elided text would show.
    const QString longName = "가나다라마바사아자차카타파하 농산물 도매시장";
    // Cut to 300 device units, the width must equal Qt's right-elided text exactly and never
    // exceed 300.
    const CellTexts::Laid& cut = texts.Get(body, 0, 300, longName);
    const QFontMetricsF fm(body, &device);
    EXPECT_EQ(cut.width, fm.horizontalAdvance(fm.elidedText(longName, Qt::ElideRight, 300)));
    EXPECT_LE(cut.width, 300);
}

}  // namespace
}  // namespace orufax::reports
