// The converter frame: reading, dispatch, output name, the copying conversions (service
// form, shipping-record cards), the destination directory and the error paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <tuple>
#include <vector>

#include "client/convert/conversion_error.h"
#include "client/convert/converter.h"
#include "client/convert/text_form_output.h"
#include "client/core/errors.h"
#include "tests/unit/convert_fixtures.h"

using namespace orufax;
using namespace orufax::convert;
using orufax::test::K;
using orufax::test::KLines;
using orufax::test::ReadBytes;
using orufax::test::Rec;
using orufax::test::WriteBytes;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Exercises ConvertFaxFile end to end, from the source document to the submission file in Temp and
// the destination directory file Report/DestInfo.ini. Each case builds a scratch work directory
// with Work, writes a source document, converts it under a fixed or scripted clock, and checks
// four things: the returned path, completion flag and type code, the output bytes, and how
// DestInfo.ini was rewritten. The dispatch by form and type is covered, and so are tuning settings
// that split the work across threads or blocks but must leave the output unchanged. Further cases
// carry bytes that are not CP949, avoid names already taken in Temp or a register, and reach error
// paths after which neither a file in Temp nor a changed directory may remain.
const LocalDateTime kAt{2015, 10, 16, 14, 30, 25};

// A scratch work directory laid out as ConvertFaxFile expects under workDir: a Temp folder that
// receives submission files, and Report/DestInfo.ini holding the destination directory.
struct Work {
    test::TempDir dir;
    // The argument becomes the exact bytes of DestInfo.ini, so the default gives an existing but
    // empty directory file; tests that need the file absent or a folder remove it afterwards.
    Work(std::string directory = "") {
        fs::create_directories(dir / "Temp");
        WriteBytes(dir.path() / "Report" / "DestInfo.ini", directory);
    }
    // Sources go in the work root rather than Temp, so TempFiles counts only what the conversion
    // writes.
    fs::path Doc(const std::string& bytes, const std::string& name = "doc.txt") {
        WriteBytes(dir / name, bytes);
        return dir / name;
    }
    // Read as raw bytes, so comparisons see line ends, order and case exactly as the conversion
    // left them.
    std::string Directory() { return ReadBytes(dir.path() / "Report" / "DestInfo.ini"); }
    // Tests use the size of this list to show that exactly one submission file exists and no
    // temporary file was left, or that nothing was written at all.
    std::vector<fs::path> TempFiles() {
        std::vector<fs::path> files;
        for (auto& e : fs::directory_iterator(dir / "Temp")) files.push_back(e.path());
        return files;
    }
    // Fills a request whose clock always returns kAt, so every name ends 151016143025 (2015-10-16
    // 14:30:25 as yyMMddHHmmss); the defaults are type 1, tab 0 and default tuning.
    ConvertResult Convert(const fs::path& src, DocumentForm form, int type = 1, int tab = 0,
                          const ConversionTuning& tuning = {}) {
        ConvertRequest r;
        r.source = src;
        r.workDir = dir.path();
        r.documentForm = form;
        r.documentType = type;
        r.folderTab = tab;
        r.clock = [] { return kAt; };
        r.tuning = tuning;
        return ConvertFaxFile(r);
    }
};

// Fixed-width records built by Rec(length, {{column, text}}), with columns counted from 1: a
// header H1, an addressee H2 with phone, date, a blank-padded name and three amounts, then a
// detail D1, a subtotal T1 and a total T2.
std::string SalesSlip() {
    return test::Doc({Rec(85, {{1, "###H1"}, {14, "20151016"}, {24, "가락청과"}}),
                      Rec(294, {{1, "H2"},
                                {3, "02-1234-5678"},
                                {18, "20151016"},
                                {86, "  홍길동 상회 "},
                                {265, "1"},
                                {275, "2"},
                                {285, "3"}}),
                      Rec(200, {{1, "D1"}, {3, "1"}, {8, "사과"}, {138, "1"}, {148, "2"}, {158, "3"}}),
                      Rec(25, {{1, "T1"}, {3, "1"}, {13, "3"}}), Rec(25, {{1, "T2"}, {3, "1"}, {13, "3"}})});
}

}  // namespace

TEST(Converter, SubmissionFileNameAndContent) {
    Work w;
    auto result = w.Convert(w.Doc(SalesSlip()), DocumentForm::Association, 1);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.typeCode, "WP");
    // Association form, type 1 takes code WP, and the name is the code, an underscore, the clock
    // as yyMMddHHmmss and .csv.
    EXPECT_EQ(result.path, w.dir / "Temp" / "WP_151016143025.csv");
    std::string bytes = ReadBytes(result.path);
    // The header line is 37 characters plus CR LF, 39 bytes, so bytes 39 and 40 are the start of
    // the date line that follows.
    EXPECT_EQ(bytes.substr(0, 41), "form_wonpyo,02-1234-5678,02-1234-5678\r\n" + std::string("20"));
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "<nnnn>\r\n");
    // Seven lines: header, date line, addressee, detail, subtotal, total and the <nnnn> end mark.
    EXPECT_EQ(SplitLines(bytes).size(), 7u);
    // The addressee's name loses its surrounding blanks and the phone keeps its dashes; the
    // directory was empty, so this is its only line.
    EXPECT_EQ(w.Directory(), K("홍길동 상회|02-1234-5678\r\n"));
    EXPECT_EQ(w.TempFiles().size(), 1u) << "no temporary file is left";
}

TEST(Converter, NamesAndCodesByFormAndType) {
    struct Case {
        DocumentForm form;
        int type;
        std::string name;
    } cases[] = {
        {DocumentForm::Association, 2, "JH_151016143025.csv"},
        {DocumentForm::Association, 3, "JS_151016143025.csv"},
    };
    for (const auto& c : cases) {
        Work w;
        // The document's content does not matter here: a document with nothing to convert still
        // completes under these types.
        auto result = w.Convert(w.Doc("nothing to convert\r\n"), c.form, c.type);
        EXPECT_EQ(result.path.filename(), c.name);
        EXPECT_TRUE(result.completed);
    }
    // Year 2009 at 01:02:03 on 4 May: two digits everywhere.
    Work w;
    // Built by hand so the clock can differ, with documentForm left at its default; type 1 still
    // yields the WP name.
    ConvertRequest r;
    r.source = w.Doc("x\r\n");
    r.workDir = w.dir.path();
    r.documentType = 1;
    r.clock = [] { return LocalDateTime{2009, 5, 4, 1, 2, 3}; };
    // 2009-05-04 01:02:03 gives 090504010203: year, month, day and time fields each zero-padded to
    // two digits.
    EXPECT_EQ(ConvertFaxFile(r).path.filename(), "WP_090504010203.csv");
}

TEST(Converter, TypeOutsideOneToFourConvertsNothingButRewritesTheDirectory) {
    for (int type : {0, 5, -1}) {
        // The directory holds a duplicate and is unsorted, so a rewrite is visible even though no
        // conversion runs.
        Work w("b|2\r\nA|1\r\nb|2\r\n");
        fs::path src = w.Doc(SalesSlip());
        auto result = w.Convert(src, DocumentForm::Association, type);
        EXPECT_FALSE(result.completed);
        // With no conversion for the type, the result points back at the source itself and carries
        // no code.
        EXPECT_EQ(result.path, src);
        EXPECT_EQ(result.typeCode, "");
        EXPECT_TRUE(w.TempFiles().empty());
        // Byte order puts A (0x41) before b (0x62); the repeated b|2 is dropped.
        EXPECT_EQ(w.Directory(), "A|1\r\nb|2\r\n");
    }
    Work w("z\n");
    // A form taken from setting 7, for which no conversion runs either; the lone LF line end in
    // the directory comes back as CR LF.
    auto result = w.Convert(w.Doc("x"), FormOfSetting(7));
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(w.Directory(), "z\r\n");
}

TEST(Converter, ShippingCardsAreCopiedLineByLine) {
    Work w("b|2\r\nB|2\r\na|1\r\n");
    // A shipping card whose first line ends in a bare LF and whose last line has no line end at
    // all.
    std::string card = K("form_chulhacard,0212345678,홍길동\n\"a\",\"b\"\r\n<nnnn>");
    auto result = w.Convert(w.Doc(card), DocumentForm::Association, 4);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.path.filename(), "CH_151016143025.csv");
    // Copied line by line: each line end becomes CR LF, and the unterminated last line gains one.
    EXPECT_EQ(ReadBytes(result.path), K("form_chulhacard,0212345678,홍길동\r\n\"a\",\"b\"\r\n<nnnn>\r\n"));
    // b|2 and B|2 count as equal, as DirectoryCaseFoldKeepsThePresentLine shows, and the sort
    // ignores case, since a|1 comes before b|2; the card's header line adds no entry.
    EXPECT_EQ(w.Directory(), "a|1\r\nb|2\r\n")
        << "sorted, the later of two equal lines dropped, nothing added";
}

TEST(Converter, ServiceForm) {
    struct Case {
        std::string firstLine;
        std::string code;
    } cases[] = {
        {"form_wonpyo,0212345678,a", "WP"},   {"form_chulhacard,0212345678,a", "CH"},
        {"x form_chulha,0212345678,a", "CH"}, {"form_daekum,0212345678,a", "JS"},
        {"form_jungsan,0212345678,a", "NO"},  {"dacom,0212345678,0212345678", "NO"},
    };
    // The first line alone picks the code: the marker is still found after other text ("x
    // form_chulha"), and both form_chulhacard and form_chulha give CH.
    for (const auto& c : cases) {
        Work w;
        auto result = w.Convert(w.Doc(c.firstLine + "\r\n<nnnn>\r\n"), DocumentForm::Service);
        EXPECT_EQ(result.typeCode, c.code) << c.firstLine;
        EXPECT_EQ(result.path.filename(), c.code + "_151016143025.csv");
        // The service form copies the document as it stands; only the name depends on the code.
        EXPECT_EQ(ReadBytes(result.path), c.firstLine + "\r\n<nnnn>\r\n");
    }
}

TEST(Converter, LargeDocumentReadInTwoHalvesConvertsWhole) {
    // Large enough to be read, and cut into lines, in two halves at once; lines of every
    // length and both kinds of line end, Korean text across the middle.
    std::string doc = "form_wonpyo,0212345678,a\r\n";
    std::string want = doc;
    // 9 << 19 is 4,718,592 bytes, so the loop stops once the document passes about 4.5 MiB.
    for (int i = 0; doc.size() < (std::size_t(9) << 19); ++i) {
        const std::string line =
            std::to_string(i) + K(" 가락시장 경락대금 ") + std::string(static_cast<std::size_t>(i % 97), 'x');
        // Every third line, counting from i = 0, ends in a bare LF; the output expects CR LF on
        // all of them.
        doc += line + (i % 3 ? "\r\n" : "\n");
        want += line + "\r\n";
    }
    Work w;
    auto result = w.Convert(w.Doc(doc), DocumentForm::Service);
    EXPECT_TRUE(ReadBytes(result.path) == want);
    std::filesystem::remove(result.path);  // the clock stands still: its name is free again
    // A byte that is not CP949 past the middle (where the second half is read) is carried
    // like any other: the lines around it are cut as ever.
    std::string bad = doc, wantBad = want;
    // Points at the first byte of the first whole line that starts past three quarters of the
    // document.
    const std::size_t at = bad.find('\n', bad.size() * 3 / 4) + 1;
    // The spoiled line's text up to its line end; the number prefix on every line makes it unique
    // in the expected output.
    const std::string spoiled = bad.substr(at, bad.find_first_of("\r\n", at) - at);
    bad[at] = '\xFF';
    // Finds the same line in the expected output, bounded by CR LF on both sides, and steps past
    // the leading CR LF to its first byte.
    const std::size_t wantAt = wantBad.find("\r\n" + spoiled + "\r\n") + 2;
    // If the find failed, npos + 2 wraps around to exactly this value.
    ASSERT_NE(wantAt, std::string::npos + 2);
    wantBad[wantAt] = '\xFF';
    auto spoilt = w.Convert(w.Doc(bad, "bad.txt"), DocumentForm::Service);
    EXPECT_TRUE(ReadBytes(spoilt.path) == wantBad);
}

// The sizes at which a conversion takes two threads, or hands its output to the file,
// change how it works and never what it writes: set small, a few lines take the paths of a
// 50 MB document (the document read in halves, blocks written out by a second thread,
// lines longer than a block).
TEST(Converter, TuningChangesHowTheTextFormWorksNotWhatItWrites) {
    const std::string longLine(100, 'L');
    // Builds four fax jobs with one text line each: three go to 82-2-1111-1111, and one goes to
    // 82-31-222-2222 with a 100-byte line, Korean text, an empty line and six lines in all.
    auto document = [](std::string a, std::string b, std::string c, std::string y1, std::string y2,
                       std::string y3) {
        return test::Doc({
            ".START",
            "SERVICE:FAX",
            "TO:FAX/82-2-1111-1111",
            "TEXT:",
            a,
            ".END",
            ".START",
            "SERVICE:FAX",
            "TO:FAX/82-2-1111-1111",
            "TEXT:",
            b,
            ".END",
            ".START",
            "SERVICE:FAX",
            "TO:FAX/82-31-222-2222",
            "TEXT:",
            y1,
            y2,
            y3,
            "y4",
            "",
            "y6",
            ".END",
            ".START",
            "SERVICE:FAX",
            "TO:FAX/82-2-1111-1111",
            "TEXT:",
            c,
            ".END",
        });
    };
    // The expected output groups the three jobs for the same number into one submission, parted by
    // <pppp>, and writes the number as 0211111111: the 82 prefix is replaced by a leading 0 and
    // the dashes are dropped.
    const std::string doc = document("a", "b", "c", "y1", longLine, K("가락시장 경락"));
    // The same layout, other bytes: converted just before, it leaves them in the memory
    // that the next conversion is likely to get, so a line that is never written shows.
    const std::string decoy = document("q", "r", "s", "z1", std::string(100, 'M'), K("도매시장 경매"));
    // Blocks: X[a] at lines 0-2, X[b] at 3-5, Y at 6-13, X[c] at 14-16; the entries
    // "N|1|1" < "N|15|15" < "N|4|4" as text.
    const std::string want =
        "dacom,0211111111,0211111111\r\n\"a\"\r\n<pppp>\r\n\"c\"\r\n<pppp>\r\n\"b\"\r\n<nnnn>\r\n"
        "dacom,0312222222,0312222222\r\n\"y1\"\r\n\"" +
        longLine + "\"\r\n\"" + K("가락시장 경락") + "\"\r\n\"y4\"\r\n\"\"\r\n\"y6\"\r\n<nnnn>\r\n";
    // Each tuning sets one or more sizes small enough that this short document takes the path a
    // large one would.
    struct Case {
        const char* what;
        ConversionTuning tuning;
    } cases[] = {
        {"as a small document is converted", {.processors = 1}},
        {"as on this machine", {}},
        {"read in two halves", {.readInHalvesFrom = 1, .processors = 2}},
        {"walked in stretches of a line", {.readInHalvesFrom = 1, .textFormWalkStretch = 1, .processors = 2}},
        {"walked in stretches of 40 bytes",
         {.readInHalvesFrom = 1, .textFormWalkStretch = 40, .processors = 2}},
        {"output in parts of a line, two at a time", {.textFormPartLines = 1, .processors = 2}},
        {"output in parts of three lines, two at a time", {.textFormPartLines = 3, .processors = 2}},
        {"output in blocks of 16 bytes", {.lineBlock = 16}},
        {"output in blocks of 40 bytes, written by one thread", {.lineBlock = 40, .processors = 1}},
        {"everything at once",
         {.readInHalvesFrom = 1, .lineBlock = 1, .textFormPartLines = 2, .processors = 2}},
        {"seen in place", {.mapDocumentFrom = 1}},
        {"seen in place and walked in stretches of 40 bytes",
         {.readInHalvesFrom = 1, .mapDocumentFrom = 1, .textFormWalkStretch = 40, .processors = 2}},
    };
    // Every case starts from a fresh work directory, so the decoy's output is the only earlier
    // file.
    for (const Case& c : cases) {
        Work w;
        ConvertRequest r;
        r.source = w.Doc(decoy, "decoy.txt");
        r.workDir = w.dir.path();
        r.documentForm = DocumentForm::Text;
        r.clock = [] { return kAt; };
        // The decoy's output is removed at once; the clock stands still, so its name would
        // otherwise be taken when the real document is converted.
        std::filesystem::remove(ConvertFaxFile(r).path);
        r.source = w.Doc(doc);
        r.workDir = w.dir.path();
        r.documentForm = DocumentForm::Text;
        r.clock = [] { return kAt; };
        r.tuning = c.tuning;
        const ConvertResult result = ConvertFaxFile(r);
        ASSERT_TRUE(result.completed) << c.what;
        EXPECT_TRUE(ReadBytes(result.path) == want) << c.what << ":\n" << ReadBytes(result.path);
        // One file in Temp: the decoy's output is gone and no temporary file from the split work
        // remains.
        EXPECT_EQ(w.TempFiles().size(), 1u) << c.what;
    }
}

// Job texts of megabytes, with a line longer than the room the output takes
// at once for many lines: every line arrives whole and in its place, however the work is
// cut up.
TEST(Converter, TextFormLongJobTexts) {
    std::string text, quoted;
    for (int k = 0; k < 6000; ++k) {
        const std::string line = k == 3000
                                     ? std::string(std::size_t(3) << 20, 'L')
                                     : "line " + std::to_string(k) + std::string(k % 37, k % 2 ? '.' : ' ');
        // Every line whose number is a multiple of three ends in a bare LF.
        text += line + (k % 3 == 0 ? "\n" : "\r\n");
        quoted += "\"" + line + "\"\r\n";
    }
    // Two TO lines and no SERVICE or TEXT line: the same text goes to each destination as its own
    // submission, each closed by <nnnn>.
    const std::string doc =
        ".START\r\nTO:FAX/82-2-1111-1111\r\nTO:FAX/82-31-222-2222\r\n" + text + ".END\r\n";
    const std::string want = "dacom,0211111111,0211111111\r\n" + quoted +
                             "<nnnn>\r\ndacom,0312222222,0312222222\r\n" + quoted + "<nnnn>\r\n";
    for (const ConversionTuning& tuning :
         {ConversionTuning{.processors = 1}, ConversionTuning{}, ConversionTuning{.lineBlock = 4096},
          ConversionTuning{.textFormPartLines = 500, .processors = 2},
          ConversionTuning{
              .readInHalvesFrom = 1, .mapDocumentFrom = 1, .textFormWalkStretch = 5000, .processors = 2}}) {
        Work w;
        const ConvertResult result = w.Convert(w.Doc(doc), DocumentForm::Text, 1, 0, tuning);
        ASSERT_TRUE(result.completed);
        const std::string got = ReadBytes(result.path);
        EXPECT_EQ(got.size(), want.size());
        // On a mismatch, std::mismatch gives the offset of the first differing byte, which is far
        // more useful than a printout of megabytes.
        EXPECT_TRUE(got == want) << "differs from byte "
                                 << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
                                        got.begin();
    }
}

// A job's text is written from the document's bytes, its lines found again by the line
// rule. Were those bytes to change after they were walked (a document seen in place that
// another program writes to; that conversion is thrown away), the writing still reads
// nothing past the document's end.
TEST(JobText, BytesChangedAfterTheWalkAreNotReadPastTheirEnd) {
    // Three lines over seven bytes; the last line has no line end.
    std::vector<char> bytes = {'a', '\r', '\n', 'b', '\r', '\n', 'c'};
    JobText text(std::string_view(bytes.data(), bytes.size()));
    text.AddQuotedLines(0, 3, 7);
    // Overwrites the bytes after the walk, so the recorded lines no longer match any line breaks.
    std::fill(bytes.begin(), bytes.end(), 'x');  // no line break left
    OutputLines all, lastTwo;
    text.Write(all, 0, 3, 0);
    text.Write(lastTwo, 1, 3, 0);
    // Still three lines are written: with no break left, the first runs to the seventh byte and
    // stops there, and the two after it are empty.
    EXPECT_EQ(all.Bytes(), "\"xxxxxxx\"\r\n\"\"\r\n\"\"\r\n");
    // Starting at the second line gives the two empty lines alone, without reading beyond the
    // seven bytes.
    EXPECT_EQ(lastTwo.Bytes(), "\"\"\r\n\"\"\r\n");
}

// A large text job file is walked as stretches by two threads, each cut after a line
// feed; a date line names the line before it, also when that line ends the stretch
// before, was a destination line or ended at a lone CR or LF. The first line moves the
// cuts over every line of the rest.
TEST(Converter, TextFormDateLinesAcrossTheMiddle) {
    // Pad lengths 0 to 59 shift every later line by one byte at a time, so the cuts between
    // stretches fall at each position relative to the date lines.
    for (std::size_t pad = 0; pad < 60; ++pad) {
        const std::string padLine(pad, 'x');
        // The first date line ends at a lone CR and follows a destination line; 홍길동 ends at a lone
        // LF; the second TO line comes between the second date line and a.
        const std::string doc = padLine + "\r\n.START\r\nTO:FAX/82-2-1111-1111\r\n" +
                                K("일자 : 1\r홍길동\n일자 : 2\r") + "TO:FAX/82-31-222-2222\r\na\r\n" +
                                K(" 김 농원 \r\n일자 : 3\r\n") + ".END\r\n";
        // The pad line, though it stands before .START, heads each job's text quoted; with pad 0
        // it is an empty quoted line.
        const std::string text =
            "\"" + padLine + "\"\r\n" +
            K("\"일자 : 1\"\r\n\"홍길동\"\r\n\"일자 : 2\"\r\n\"a\"\r\n\" 김 농원 \"\r\n\"일자 : 3\"\r\n");
        const std::string want = "dacom,0211111111,0211111111\r\n" + text +
                                 "<nnnn>\r\ndacom,0312222222,0312222222\r\n" + text + "<nnnn>\r\n";
        for (const ConversionTuning& tuning :
             {ConversionTuning{.processors = 1}, ConversionTuning{.readInHalvesFrom = 1, .processors = 2},
              ConversionTuning{.readInHalvesFrom = 1, .textFormWalkStretch = 1, .processors = 2},
              ConversionTuning{.readInHalvesFrom = 1, .textFormWalkStretch = 9, .processors = 2},
              ConversionTuning{
                  .readInHalvesFrom = 1, .mapDocumentFrom = 1, .textFormWalkStretch = 9, .processors = 2}}) {
            Work w;
            const ConvertResult result = w.Convert(w.Doc(doc), DocumentForm::Text, 1, 0, tuning);
            ASSERT_TRUE(result.completed) << pad;
            EXPECT_TRUE(ReadBytes(result.path) == want) << pad << ":\n" << ReadBytes(result.path);
            // Each date line names the line before it, with blanks trimmed, paired with the number
            // of the last TO line before it. Date 1 follows the first TO line, so its entry comes
            // from that line; dates 1 and 2 take 0211111111 and date 3 takes 0312222222.
            EXPECT_EQ(w.Directory(),
                      K("0-2-1111-1111|0211111111\r\n김 농원|0312222222\r\n홍길동|0211111111\r\n"))
                << pad;
        }
    }
}

// The forms that read their document a block at a time: a line cut by the end of a block
// (a CR LF cut between its two bytes too), blocks of one byte, output written a line at a
// time, by one thread or two; the submission file is the same.
TEST(Converter, TuningChangesHowDocumentsAreReadNotWhatIsWritten) {
    // Two sales slips under one header. The amounts test the number formatting: -2 stays, 1234567
    // gains commas, -0 becomes 0, +00012 becomes 12, and 2147483647 is written with commas.
    const std::string slips = test::Doc({
        Rec(85, {{1, "###H1"}, {14, "20151016"}, {24, "가락청과"}}),
        Rec(294, {{1, "H2"},
                  {3, "02-1234-5678"},
                  {18, "20151016"},
                  {86, "홍길동 상회"},
                  {265, "1"},
                  {275, "-2"},
                  {285, "1234567"}}),
        Rec(200, {{1, "D1"}, {3, "1"}, {8, "사과"}, {138, "10"}, {148, "2000"}, {158, "20000"}}),
        Rec(25, {{1, "T1"}, {3, "10"}, {13, "20000"}}),
        Rec(25, {{1, "T2"}, {3, "10"}, {13, "20000"}}),
        Rec(294, {{1, "H2"},
                  {3, "031-222-3333"},
                  {18, "20151017"},
                  {86, "김 농원"},
                  {265, "-0"},
                  {275, "+00012"},
                  {285, "2147483647"}}),
        Rec(200, {{1, "D1"}, {3, "2"}, {8, "배추"}, {138, "3"}, {148, "999"}, {158, "2997"}}),
        Rec(25, {{1, "T2"}, {3, "3"}, {13, "2997"}}),
    });
    // The second slip has no subtotal record, so only its total line is written. Its date line
    // repeats the header's date, 16 October, although its own record carries 20151017.
    const std::string slipsWant =
        K("form_wonpyo,02-1234-5678,02-1234-5678\r\n"
          "2015년 10월 16일,\"가락청과\",\"\",\"\",\"\"\r\n"
          "02-1234-5678,\"2015-10-16\",\"홍길동 상회\",\"\",\"\",\"\",\"1\",\"-2\",\"1,234,567\"\r\n"
          "1    ,\"사과\",\"\",\"\",\"\",\"\",\"10\",\"2,000\",\"20,000\",\"\",\"\"\r\n"
          ",소계,,,,,\"10\",,\"20,000\",,\r\n"
          ",합계,,,,,\"10\",,\"20,000\",,\r\n"
          "<nnnn>\r\n"
          "form_wonpyo,031-222-3333,031-222-3333\r\n"
          "2015년 10월 16일,\"가락청과\",\"\",\"\",\"\"\r\n"
          "031-222-3333,\"2015-10-17\",\"김 농원\",\"\",\"\",\"\",\"0\",\"12\",\"2,147,483,647\"\r\n"
          "2    ,\"배추\",\"\",\"\",\"\",\"\",\"3\",\"999\",\"2,997\",\"\",\"\"\r\n"
          ",합계,,,,,\"3\",,\"2,997\",,\r\n"
          "<nnnn>\r\n");
    // Line ends of every kind: a lone CR, then CR LF, then a bare LF, then a CR after the 70-byte
    // line; the end mark <nnnn> has no line end.
    const std::string service =
        "form_wonpyo,0212345678,a\r\n\"x\"\r\r\n\n" + std::string(70, 'L') + "\r<nnnn>";
    // Each of those ends becomes CR LF, giving two empty lines after "x", and the end mark gains
    // one.
    const std::string serviceWant =
        "form_wonpyo,0212345678,a\r\n\"x\"\r\n\r\n\r\n" + std::string(70, 'L') + "\r\n<nnnn>\r\n";
    struct Case {
        const char* what;
        ConversionTuning tuning;
    } cases[] = {
        {"as on this machine", {}},
        {"by one thread", {.processors = 1}},
        {"a byte at a time", {.readBlock = 1}},
        {"seven bytes at a time", {.readBlock = 7}},
        {"26 bytes at a time (a CR LF cut in two)", {.readBlock = 26}},
        {"lines longer than the block", {.readBlock = 64, .lineBlock = 40}},
        {"everything small, two threads",
         {.readBlock = 3, .lineBlock = 1, .processors = 2, .blockFormsInTwoThreads = true}},
        {"blocks read ahead and written by a second thread",
         {.processors = 2, .blockFormsInTwoThreads = true}},
        {"everything small, one thread", {.readBlock = 3, .lineBlock = 1, .processors = 1}},
    };
    for (const Case& c : cases) {
        // Both block-read forms are tried under each tuning, and each must match its own expected
        // output byte for byte.
        for (auto [form, type, doc, want] : {std::tuple{DocumentForm::Association, 1, slips, slipsWant},
                                             std::tuple{DocumentForm::Service, 1, service, serviceWant}}) {
            Work w;
            ConvertRequest r;
            r.source = w.Doc(doc);
            r.workDir = w.dir.path();
            r.documentForm = form;
            r.documentType = type;
            r.clock = [] { return kAt; };
            r.tuning = c.tuning;
            const ConvertResult result = ConvertFaxFile(r);
            ASSERT_TRUE(result.completed) << c.what;
            EXPECT_TRUE(ReadBytes(result.path) == want) << c.what << ":\n" << ReadBytes(result.path);
            EXPECT_EQ(w.TempFiles().size(), 1u) << c.what;
        }
    }
}

TEST(Converter, ServiceFormDirectoryEntries) {
    // An existing entry with an empty name, which must survive the rewrite and sort first.
    Work w("|0\r\n");
    std::string doc =
        K("form_wonpyo,02-123-4567,홍길동 상회\r\n"
          "\"a\",\"b\"\r\n"
          "<nnnn>\r\n"
          "form_wonpyo, 031-111-2222 ,\"김 농원\",extra\r\n"
          "<nnnn>\r\n"
          "xform_x,0555,\" 이 \"\r\n");
    // The second header line has blanks around the phone, a quoted name and a fourth field. The
    // last line does not start with form_ and carries a quoted name padded with blanks.
    auto result = w.Convert(w.Doc(doc), DocumentForm::Service);
    EXPECT_EQ(ReadBytes(result.path), doc) << "every line copied unchanged";
    // Names lose their quotes and outer blanks and phones lose their blanks, while the fourth
    // field is ignored. The last line yields 이|0555 as well, and lines without a name field add
    // nothing.
    EXPECT_EQ(w.Directory(), K("|0\r\n김 농원|031-111-2222\r\n이|0555\r\n홍길동|02-123-4567\r\n"));
}

TEST(Converter, TextFormNeedsACompleteJob) {
    Work w("x|1\r\n");
    fs::path src = w.Doc("SUBJECT:a\r\nTO:FAX/82-2-1234-5678\r\nhello\r\n");
    // Without a .END line the job is incomplete: no output, the source path back, yet a type code
    // from tab 2 and the subject from SUBJECT:.
    auto result = w.Convert(src, DocumentForm::Text, 1, 2);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.path, src);
    EXPECT_EQ(result.typeCode, "JH");
    EXPECT_EQ(result.subject, "a");
    EXPECT_TRUE(w.TempFiles().empty());

    // Ends in .END but has no .START, and that is enough for a complete job.
    fs::path done = w.Doc("TO:FAX/82-2-1234-5678\r\nhello\r\n.END\r\n", "done.txt");
    auto ok = w.Convert(done, DocumentForm::Text, 3, 0);
    EXPECT_TRUE(ok.completed);
    // With no subject and tab 0 the code is empty, so the name starts with the underscore.
    EXPECT_EQ(ok.path.filename(), "_151016143025.csv") << "no subject: empty code";
    EXPECT_EQ(ReadBytes(ok.path), "dacom,0212345678,0212345678\r\n\"hello\"\r\n<nnnn>\r\n");
}

TEST(Converter, EmptyTextDocumentHasNoJob) {
    // Like any text job file without a complete job: no submission file, the source path
    // back, the directory rewritten (sorted here), on every tab.
    for (int tab : {0, 3}) {
        Work w("z|9\r\na|1\r\n");
        // Unlike the other forms, which fail on an empty file in ConverterErrors.NothingIsWritten,
        // the text form gives an empty document the no-job result.
        fs::path src = w.Doc("");
        auto result = w.Convert(src, DocumentForm::Text, 1, tab);
        EXPECT_FALSE(result.completed);
        EXPECT_EQ(result.path, src);
        EXPECT_EQ(result.typeCode, "");
        // There is no SUBJECT line, so the subject is absent rather than empty.
        EXPECT_EQ(result.subject, std::nullopt);
        EXPECT_TRUE(w.TempFiles().empty());
        EXPECT_EQ(w.Directory(), "a|1\r\nz|9\r\n");
    }
}

TEST(Converter, BytesThatAreNotCp949AreCarried) {
    // A syllable cut by a fixed column: its lead byte alone, then a blank, or at the end of
    // a line; stray bytes of no character. Each form converts such a document with these
    // bytes as they stand; searches still step over a lead byte and the byte after it.
    const std::string cut = K("홍길") + "\xB0";  // "홍길동" cut after the first byte of a syllable
    std::string slipAddressee =
        Rec(294, {{1, "H2"}, {3, "02-1234-5678"}, {18, "20151016"}, {265, "1"}, {275, "2"}, {285, "3"}});
    // Puts the cut name and a blank at the name column 86, byte 85 counted from 0; replacing
    // cut.size() + 1 bytes with as many keeps the record's fixed length.
    slipAddressee.replace(85, cut.size() + 1, cut + " ");
    std::string slipDetail = Rec(200, {{1, "D1"}, {3, "7"}, {138, "1"}, {148, "2"}, {158, "3"}});
    // The detail's name at column 8, byte 7, becomes 사과 cut the same way, followed by a blank.
    slipDetail.replace(7, 6, K("사과") + "\xB0 ");
    struct Case {
        const char* what;
        DocumentForm form;
        int type;
        // The expected output and directory bytes hold the cut lead byte unchanged. The
        // association case also shows the detail number padded to five characters ("7    ").
        std::string doc, output, directory;
    } cases[] = {
        {"association form, type 1", DocumentForm::Association, 1,
         Rec(85, {{1, "###H1"}, {14, "20151016"}, {24, "가락청과"}}) + "\r\n" + slipAddressee + "\r\n" +
             slipDetail + "\r\n" + Rec(25, {{1, "T2"}, {3, "1"}, {13, "3"}}) + "\r\n",
         "form_wonpyo,02-1234-5678,02-1234-5678\r\n" + K("2015년 10월 16일,\"가락청과\",\"\",\"\",\"\"") +
             "\r\n" + "02-1234-5678,\"2015-10-16\",\"" + cut + "\",\"\",\"\",\"\",\"1\",\"2\",\"3\"\r\n" +
             "7    ,\"" + K("사과") + "\xB0\",\"\",\"\",\"\",\"\",\"1\",\"2\",\"3\",\"\",\"\"\r\n" +
             K(",합계,,,,,\"1\",,\"3\",,") + "\r\n<nnnn>\r\n",
         cut + "|02-1234-5678\r\n"},
        {"text form", DocumentForm::Text, 1,
         "TO:FAX/82-2-1234-5678\r\n" + cut + " \r\n" + K("일자 : 2015-10-16") +
             "\r\nhello \xFF\x80 world\r\n" + "\xB0.FF\r\n" + K("끝") + "\xB0\n.END\r\n",
         "dacom,0212345678,0212345678\r\n\"" + cut + " \"\r\n\"" + K("일자 : 2015-10-16") +
             "\"\r\n\"hello \xFF\x80 world\"\r\n\"\xB0.FF\"\r\n\"" + K("끝") + "\xB0\"\r\n<nnnn>\r\n",
         cut + "|0212345678\r\n"},
        {"service form", DocumentForm::Service, 1,
         "form_wonpyo,0212345678," + cut + "\r\n\"a\xB0 b\",\"\xFF\"\r<nnnn>\n",
         "form_wonpyo,0212345678," + cut + "\r\n\"a\xB0 b\",\"\xFF\"\r\n<nnnn>\r\n", cut + "|0212345678\r\n"},
        {"service form, bytes of UTF-8", DocumentForm::Service, 1, "a\rb\r\nc\xFF", "a\r\nb\r\nc\xFF\r\n",
         ""},
        {"shipping cards", DocumentForm::Association, 4, "form_chulhacard,0212345678," + cut + "\r\n\xB0\r\n",
         "form_chulhacard,0212345678," + cut + "\r\n\xB0\r\n", ""},
    };
    for (const auto& c : cases) {
        Work w;
        auto result = w.Convert(w.Doc(c.doc), c.form, c.type);
        ASSERT_TRUE(result.completed) << c.what;
        EXPECT_TRUE(ReadBytes(result.path) == c.output) << c.what << ":\n" << ReadBytes(result.path);
        EXPECT_TRUE(w.Directory() == c.directory) << c.what << ":\n" << w.Directory();
    }
}

TEST(Converter, SameDocumentTwiceLeavesTheDirectoryAsAfterTheFirst) {
    Work w;
    fs::path src = w.Doc(SalesSlip());
    fs::path output = w.Convert(src, DocumentForm::Association, 1).path;
    // The directory after one conversion of the slip: a single entry.
    std::string first = w.Directory();
    // The clock stands still, so the second conversion needs the same name free.
    fs::remove(output);  // the clock stands still: its name would be taken
    w.Convert(src, DocumentForm::Association, 1);
    // The same name and phone again adds no second line.
    EXPECT_EQ(w.Directory(), first);
}

TEST(Converter, DirectoryCaseFoldKeepsThePresentLine) {
    Work w("ABC|0212345678\r\n");
    std::string doc = "form_wonpyo,0212345678,abc\r\n";
    // abc and the present ABC are equal once case is folded, so the present line is kept as it is.
    w.Convert(w.Doc(doc), DocumentForm::Service);
    EXPECT_EQ(w.Directory(), "ABC|0212345678\r\n");
}

// ---- errors: nothing is written ---------------------------------------------------------

namespace {
// Expects the conversion to throw a message containing wantInMessage. Afterwards Temp must be
// empty and DestInfo.ini byte-identical to before, which shows no rewrite happened either.
void ExpectFailsWritingNothing(Work& w, const fs::path& src, DocumentForm form, int type,
                               const std::string& wantInMessage) {
    const std::string before = w.Directory();
    try {
        w.Convert(src, form, type);
        ADD_FAILURE() << "no error; wanted " << wantInMessage;
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(wantInMessage), std::string::npos) << e.what();
    }
    EXPECT_TRUE(w.TempFiles().empty()) << wantInMessage;
    EXPECT_EQ(w.Directory(), before) << wantInMessage;
}
}  // namespace

TEST(ConverterErrors, NothingIsWritten) {
    const std::string dir = "z|9\r\na|1\r\n";  // unsorted: a rewrite would show
    {
        Work w(dir);
        // A source that does not exist: the message names it.
        ExpectFailsWritingNothing(w, w.dir / "missing.txt", DocumentForm::Association, 1, "missing.txt");
    }
    {
        Work w(dir);
        // An empty source fails for the association form, the service form and the copy of type 4
        // alike, and the message starts with the file name.
        ExpectFailsWritingNothing(w, w.Doc(""), DocumentForm::Association, 1, "doc.txt: the file is empty");
        ExpectFailsWritingNothing(w, w.Doc(""), DocumentForm::Service, 1, "the file is empty");
        ExpectFailsWritingNothing(w, w.Doc(""), DocumentForm::Association, 4, "the file is empty");
    }
    {
        Work w(dir);
        std::string doc = SalesSlip();
        doc += Rec(25, {{1, "T1"}, {3, "1.5"}, {13, "3"}}) + "\r\n";
        ExpectFailsWritingNothing(w, w.Doc(doc), DocumentForm::Association, 1,
                                  "doc.txt:6: sales slip subtotal record \"T1\": amount A1 (bytes 3-12)");
    }
    {
        Work w(dir);
        // The second header line has two fields where a header line needs three.
        ExpectFailsWritingNothing(w, w.Doc("form_wonpyo,0212345678,a\r\nform_wonpyo,0212345678\r\n"),
                                  DocumentForm::Service, 1,
                                  "doc.txt:2: the header line \"form_wonpyo,0212345678\" has 2 fields");
    }
    {
        Work w(dir);
        ExpectFailsWritingNothing(w, w.Doc(K("일자 : 2015\r\n")), DocumentForm::Text, 1,
                                  "doc.txt:1: a date line");
    }
    {
        Work w(dir);
        fs::create_directory(w.dir / "folder");
        // A source that is a folder fails as well, naming the folder.
        ExpectFailsWritingNothing(w, w.dir / "folder", DocumentForm::Association, 1, "folder");
    }
}

TEST(ConverterErrors, MissingDirectoryFile) {
    Work w;
    // With the directory file gone, the conversion must fail before writing anything.
    fs::remove(w.dir.path() / "Report" / "DestInfo.ini");
    try {
        w.Convert(w.Doc(SalesSlip()), DocumentForm::Association, 1);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("destination directory"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("DestInfo.ini"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(w.TempFiles().empty());
    // The failure does not create the directory file either.
    EXPECT_FALSE(fs::exists(w.dir.path() / "Report" / "DestInfo.ini"));
}

TEST(ConverterErrors, DirectoryFileThatIsAFolder) {
    Work w;
    fs::remove(w.dir.path() / "Report" / "DestInfo.ini");
    // DestInfo.ini exists here but is a folder, which is also an error, leaving Temp empty.
    fs::create_directories(w.dir.path() / "Report" / "DestInfo.ini");
    EXPECT_THROW(w.Convert(w.Doc(SalesSlip()), DocumentForm::Association, 1), std::exception);
    EXPECT_TRUE(w.TempFiles().empty());
}

TEST(ConverterErrors, SubmissionFileThatCannotBeWrittenLeavesTheDirectory) {
    const std::string dir = "z|9\r\na|1\r\n";  // unsorted: a rewrite would show
    Work w(dir);
    // With Temp gone, writing the submission file fails with FileError.
    fs::remove_all(w.dir.path() / "Temp");
    EXPECT_THROW(w.Convert(w.Doc(SalesSlip()), DocumentForm::Association, 1), FileError);
    EXPECT_EQ(w.Directory(), dir);
    // Report holds only DestInfo.ini besides its lock file, so no rewritten directory waits beside
    // it.
    int entries = 0;  // no new directory left waiting beside the old one (its lock file stays)
    for (auto& e : fs::directory_iterator(w.dir.path() / "Report"))
        if (e.path().filename() != "DestInfo.ini.lock") ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Dispatch, Table) {
    // The association form is keyed by type: 1 to 3 give codes, 4 copies and 5 finds nothing. The
    // text and service forms answer any type, shown with 9 and 0, and setting 3 gives no form with
    // a conversion.
    EXPECT_EQ(FindConversion(DocumentForm::Association, 1)->typeCode, "WP");
    EXPECT_EQ(FindConversion(DocumentForm::Association, 2)->typeCode, "JH");
    EXPECT_EQ(FindConversion(DocumentForm::Association, 3)->typeCode, "JS");
    EXPECT_EQ(FindConversion(DocumentForm::Association, 4)->body, DispatchEntry::Body::Copy);
    EXPECT_EQ(FindConversion(DocumentForm::Association, 5), nullptr);
    EXPECT_EQ(FindConversion(DocumentForm::Text, 9)->body, DispatchEntry::Body::TextForm);
    EXPECT_EQ(FindConversion(DocumentForm::Service, 0)->body, DispatchEntry::Body::ServiceForm);
    EXPECT_EQ(FindConversion(FormOfSetting(3), 1), nullptr);
}

// ---- a submission name is never used twice ----------------------------------------------

TEST(ConverterName, ANameInUseIsTakenAgainASecondLater) {
    const std::string earlier = "form_wonpyo,0311111111,earlier\r\n<nnnn>\r\n";
    // A register line whose first field is not a file name; it must block no name.
    const std::string reportedKey = "20000001,2015/10/16_14:30,3,3,0,,WP\r\n";
    const struct {
        const char* what;
        std::vector<std::string> inTemp;
        std::string registerBytes;
        const char* want;
        // Each case lists the files already in Temp, the register's bytes, the name expected and
        // how many one-second waits it takes.
        int waits;
    } cases[] = {
        {"free", {}, "", "WP_151016143025.csv", 0},
        {"in Temp", {"WP_151016143025.csv"}, "", "WP_151016143026.csv", 1},
        {"in the register, other letter case",
         {},
         reportedKey + "wp_151016143025.CSV,2015/10/16_14:30,3,0,0,,WP\r\n",
         "WP_151016143026.csv",
         1},
        {"in Temp, the next in the register",
         {"WP_151016143025.csv"},
         "WP_151016143026.csv,2015/10/16_14:30,1,0,0,,WP\r\n",
         "WP_151016143027.csv",
         2},
        {"another type code in Temp", {"JS_151016143025.csv"}, reportedKey, "WP_151016143025.csv", 0},
    };
    for (const auto& c : cases) {
        Work w;
        for (const auto& n : c.inTemp) WriteBytes(w.dir / "Temp" / n, earlier);
        const fs::path reg = w.dir / "Report" / "RPT_X.ini";
        if (!c.registerBytes.empty()) WriteBytes(reg, c.registerBytes);
        LocalDateTime now = kAt;
        int waits = 0;
        ConvertRequest r;
        r.source = w.Doc("form_wonpyo,0212345678,abc\r\n<nnnn>\r\n");
        r.workDir = w.dir.path();
        r.documentForm = DocumentForm::Service;
        // The clock reads now by reference, so each pause moves the next name one second on.
        r.clock = [&] { return now; };
        r.registerPath = reg;
        // Stands in for the real wait: each wait is at most 1100 ms, it is counted, and it
        // advances the clock by exactly one second.
        r.pause = [&](std::chrono::milliseconds wait) {
            EXPECT_LE(wait, std::chrono::milliseconds(1100)) << c.what;
            ++waits;
            ++now.second;
        };
        ConvertResult result = ConvertFaxFile(r);
        EXPECT_EQ(result.path, w.dir / "Temp" / c.want) << c.what;
        EXPECT_EQ(waits, c.waits) << c.what;
        EXPECT_EQ(ReadBytes(result.path), "form_wonpyo,0212345678,abc\r\n<nnnn>\r\n") << c.what;
        // Files already in Temp keep their bytes, so the new file never replaces them.
        for (const auto& n : c.inTemp)
            EXPECT_EQ(ReadBytes(w.dir / "Temp" / n), earlier) << c.what << ": replaced";
        if (!c.registerBytes.empty()) {
            // The register is consulted but never written.
            EXPECT_EQ(ReadBytes(reg), c.registerBytes) << c.what << ": only read";
        }
    }
}

TEST(ConverterName, AClockThatStandsStillEndsTheConversionWithoutAFile) {
    Work w;
    WriteBytes(w.dir / "Temp" / "WP_151016143025.csv", "earlier\r\n");
    ConvertRequest r;
    r.source = w.Doc("form_wonpyo,0212345678,abc\r\n<nnnn>\r\n");
    r.workDir = w.dir.path();
    r.documentForm = DocumentForm::Service;
    // A clock that never moves and a pause that returns at once leave the one candidate name taken
    // forever.
    r.clock = [] { return kAt; };
    r.pause = [](std::chrono::milliseconds) {};
    const std::string before = w.Directory();
    try {
        ConvertFaxFile(r);
        // The conversion must give up with a ConversionError that names the taken file rather than
        // overwrite it.
        ADD_FAILURE() << "a name in use was used again";
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("WP_151016143025.csv"), std::string::npos) << e.what();
    }
    EXPECT_EQ(w.TempFiles().size(), 1u) << "no new file, no temporary file";
    // The earlier file keeps its bytes.
    EXPECT_EQ(ReadBytes(w.dir / "Temp" / "WP_151016143025.csv"), "earlier\r\n");
    EXPECT_EQ(w.Directory(), before);
}

// A text job file seen in place that another program writes to while it is converted (the
// business program's next batch under the same name): the conversion ends with a message
// that says so and leaves no submission file, and the directory as it was. The same
// document read into memory of its own is converted as it was read; Windows reads every
// document.
TEST(ConverterErrors, ATextDocumentChangedWhileSeenInPlaceIsNotConverted) {
#ifdef _WIN32
    // On Windows every document is read into memory, so the in-place case there converts like the
    // read one.
    constexpr bool kDocumentsSeenInPlace = false;
#else
    constexpr bool kDocumentsSeenInPlace = true;
#endif
    const std::string doc = K(".START\r\nTO:FAX/82-2-1111-1111\r\n일자 : 1\r\n홍길동\r\n.END\r\n");
    const std::string want = K("dacom,0211111111,0211111111\r\n\"일자 : 1\"\r\n\"홍길동\"\r\n<nnnn>\r\n");
    struct Case {
        const char* what;
        std::string written;  // what the other program leaves in the file
    } cases[] = {
        {"shortened", doc.substr(0, 10)},
        {"longer", doc + doc},
        {"the same length, other bytes", std::string(doc.size(), 'x')},
    };
    for (const Case& c : cases)
        for (const bool inPlace : {true, false}) {
            Work w("x|1\r\n");
            const fs::path src = w.Doc(doc);
            // Written long ago: the other program's write gives it a later time.
            fs::last_write_time(src, fs::last_write_time(src) - std::chrono::hours(1));
            ConvertRequest r;
            r.source = src;
            r.workDir = w.dir.path();
            r.documentForm = DocumentForm::Text;
            // A threshold of 1 lets this document be seen in place; SIZE_MAX puts it below the
            // threshold, so it is read into memory of its own.
            r.tuning.mapDocumentFrom = inPlace ? 1 : SIZE_MAX;
            // The clock is read once the body is done, just before the file is named.
            r.clock = [&] {
                // Rewrites the source after the body is done and before the file is named,
                // standing in for the other program's write.
                WriteBytes(src, c.written);
                return kAt;
            };
            if (inPlace && kDocumentsSeenInPlace) {
                try {
                    ConvertFaxFile(r);
                    ADD_FAILURE() << c.what << ": converted";
                } catch (const ConversionError& e) {
                    // The whole message must match, led by the source path.
                    EXPECT_EQ(
                        std::string(e.what()),
                        src.string() +
                            ": the document changed while it was converted (another program wrote to it); "
                            "convert it again once it is written")
                        << c.what;
                }
                EXPECT_TRUE(w.TempFiles().empty()) << c.what;
                // Neither a submission file nor a directory rewrite is left: the x|1 entry is not
                // even rewritten with the new 홍길동 entry.
                EXPECT_EQ(w.Directory(), "x|1\r\n") << c.what;
            } else {
                // Read into memory of its own, the document converts as it was first read,
                // whatever was written to it afterwards.
                const ConvertResult result = ConvertFaxFile(r);
                EXPECT_TRUE(ReadBytes(result.path) == want) << c.what;
            }
        }
}
