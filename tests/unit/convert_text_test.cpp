// Text form: the line rules, fax-number rewriting, subject and type code by tab, the three
// passes and the order of the entry list, directory entries and the error path.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/convert/conversion_error.h"
#include "client/convert/converter.h"
#include "tests/unit/convert_fixtures.h"

using namespace orufax;
using namespace orufax::convert;
using orufax::test::K;
using orufax::test::KLines;
using Lines = std::vector<std::string>;

namespace {

test::BodyRun Text(const Lines& lines, int tab = 0, Lines directory = {}) {
    return test::RunBody(
        lines, [tab](ConversionContext& c) { ConvertTextForm(c, tab); }, std::move(directory));
}

// One job of the business program: destinations, a subject, text lines.
Lines Job(std::initializer_list<std::string_view> faxes, std::initializer_list<std::string_view> text,
          std::string_view subject = "") {
    Lines l = {".START", "SERVICE:FAX"};
    for (auto f : faxes) l.push_back("TO:FAX/" + std::string(f));
    if (!subject.empty()) l.push_back(K("SUBJECT:") + K(subject));
    l.push_back("TEXT:");
    for (auto t : text) l.push_back(K(t));
    l.push_back(".END");
    return l;
}

Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST(TextForm, OneJobOneDestination) {
    auto run = Text(Job({"82-2-1234-5678"}, {"첫 줄", "둘째 \"따옴표\" 줄"}, "\"판매원표 발송\""));
    EXPECT_EQ(run.output,
              KLines({"dacom,0212345678,0212345678", "\"첫 줄\"", "\"둘째 \"따옴표\" 줄\"", "<nnnn>"}));
    EXPECT_EQ(run.typeCode, "WP");
    EXPECT_EQ(run.subject, K("판매원표발송"));
    EXPECT_TRUE(run.completed);
}

TEST(TextForm, FaxNumberRewriting) {
    struct Case {
        std::string line;
        std::string want;
    } cases[] = {
        {"TO:FAX/82-2-1234-5678", "0212345678"},
        {"TO:FAX/8202-1234-5678", "0212345678"},  // 00 loses one 0
        {"TO:FAX/82 31 123 4567", "0311234567"},
        {"TO:FAX/821012345678", "01012345678"},
        {"  TO:FAX/82-2-1234-5678 (x)", "0212345678"},
        {"TO:FAX/82-2-123-4567TO:FAX/82",
         "021234567"
         "0"},                                        // every occurrence becomes 0
        {"TO:FAX/820002-1234-5678", "000212345678"},  // only one 0 goes
    };
    for (const auto& c : cases) {
        auto run = Text({c.line, "x", ".END"});
        ASSERT_FALSE(run.output.empty()) << c.line;
        EXPECT_EQ(run.output[0], "dacom," + c.want + "," + c.want) << c.line;
    }
}

TEST(TextForm, SubjectAndTypeCodeByTab) {
    struct Case {
        int tab;
        std::string subject;  // UTF-8, after "SUBJECT:"
        std::string code;
    } cases[] = {
        {0, "판매원표 발송", "WP"},
        {0, "\"종합 계산서\"", "JH"},
        {0, "수탁 정산서", "JS"},
        {0, "기간생산자별 내역", "GS"},
        {0, "판매원표 종합계산서", "WP"},
        {0, "기타 안내", "NO"},
        {0, "", "NO"},
        {1, "아무거나", "WP"},
        {2, "아무거나", "JH"},
        {3, "판매원표 발송", "GJ"},
        {4, "x", "CJ"},
        {5, "x", "BG"},
        {6, "x", "GR"},
    };
    for (const auto& c : cases) {
        auto run = Text({"TO:FAX/82-2-1234-5678", "SUBJECT:" + K(c.subject), "x", ".END"}, c.tab);
        EXPECT_EQ(run.typeCode, c.code) << c.tab << " " << c.subject;
    }
    auto spaced = Text({K("SUBJECT: \"종합 계산서\" ")});
    EXPECT_EQ(spaced.subject, K("종합계산서"));
    EXPECT_EQ(spaced.typeCode, "JH");
    // A later subject replaces an earlier one; without a subject the code stays empty.
    auto twice = Text({K("SUBJECT:판매원표"), "SUBJECT:" + K("정산서")});
    EXPECT_EQ(twice.typeCode, "JS");
    EXPECT_EQ(twice.subject, K("정산서"));
    auto none = Text(Job({"82-2-1234-5678"}, {"x"}), 3);
    EXPECT_EQ(none.typeCode, "");
    EXPECT_FALSE(none.subject.has_value());
    // The subject line is not part of the text.
    auto body = Text({"TO:FAX/82-2-1234-5678", "SUBJECT:x", "a", ".END"});
    EXPECT_EQ(body.output, (Lines{"dacom,0212345678,0212345678", "\"a\"", "<nnnn>"}));
}

TEST(TextForm, RulesInOrder) {
    // Each line is decided by the first rule that it matches, anywhere in the line.
    auto run = Text({
        "TO:FAX/82-2-1234-5678",
        "x .START TO:FAX/8231",  // rule 1 wins: dropped
        "SERVICE: .FF",          // rule 2: dropped
        "a TEXT: .END",          // rule 3: dropped
        "SUBJECT: .FF",          // rule 5: not a page break
        "page one",
        "  .FF  ",  // rule 6: page break
        "page two",
        ".start",         // case counts: text
        "x.ENDING",       // rule 7: job end
        "after the end",  // discarded: no job end follows
    });
    EXPECT_EQ(run.output, (Lines{"dacom,0212345678,0212345678", "\"page one\"", "<pppp>", "\"page two\"",
                                 "\".start\"", "<nnnn>"}));
}

TEST(TextForm, SeveralDestinationsEachGetTheText) {
    auto run = Text(Job({"82-2-1111-1111", "82-31-222-2222"}, {"one", "two", "three"}));
    EXPECT_EQ(run.output, (Lines{"dacom,0211111111,0211111111", "\"one\"", "\"two\"", "\"three\"", "<nnnn>",
                                 "dacom,0312222222,031222222"
                                 "2",
                                 "\"one\"", "\"two\"", "\"three\"", "<nnnn>"}));
}

TEST(TextForm, JobsForOneNumberBecomeOneJobWithPageBreaks) {
    auto run = Text(Concat({Job({"82-2-1111-1111"}, {"first"}), Job({"82-31-222-2222"}, {"other"}),
                            Job({"82-2-1111-1111"}, {"second"})}));
    EXPECT_EQ(run.output, (Lines{"dacom,0211111111,0211111111", "\"first\"", "<pppp>", "\"second\"", "<nnnn>",
                                 "dacom,0312222222,0312222222", "\"other\"", "<nnnn>"}));
}

TEST(TextForm, EntriesOfOneNumberFollowTheirFirstLineIndexAsText) {
    // Block list: X[a] at lines 0-2 (first text line 1), X[b] at 3-5 (4),
    // Y with six lines at 6-13, X[c] at 14-16 (15). As text, "1|" < "15|" < "4|".
    auto run = Text(Concat({Job({"82-2-1111-1111"}, {"a"}), Job({"82-2-1111-1111"}, {"b"}),
                            Job({"82-31-222-2222"}, {"y1", "y2", "y3", "y4", "y5", "y6"}),
                            Job({"82-2-1111-1111"}, {"c"})}));
    EXPECT_EQ(run.output, (Lines{"dacom,0211111111,0211111111", "\"a\"", "<pppp>", "\"c\"", "<pppp>", "\"b\"",
                                 "<nnnn>", "dacom,0312222222,0312222222", "\"y1\"", "\"y2\"", "\"y3\"",
                                 "\"y4\"", "\"y5\"", "\"y6\"", "<nnnn>"}));
}

TEST(TextForm, ShortNumbersAndIncompleteJobs) {
    // 8 digits: no job; if it is the only one, nothing is completed.
    auto shortOnly = Text(Job({"82-2-123-456"}, {"x"}));
    EXPECT_FALSE(shortOnly.completed);
    EXPECT_TRUE(shortOnly.output.empty());
    // A short number beside a full one: only the full one gets the text.
    auto mixed = Text(Job({"82-2-123-456", "82-2-1234-5678"}, {"x"}));
    EXPECT_EQ(mixed.output, (Lines{"dacom,0212345678,0212345678", "\"x\"", "<nnnn>"}));
    // No job end after the destination.
    auto open = Text({"TO:FAX/82-2-1234-5678", "x"});
    EXPECT_FALSE(open.completed);
    // A job end without a destination.
    EXPECT_FALSE(Text({"x", ".END"}).completed);
    // A job without text lines still makes a job.
    auto empty = Text({"TO:FAX/82-2-1234-5678", ".END"});
    EXPECT_EQ(empty.output, (Lines{"dacom,0212345678,0212345678", "<nnnn>"}));
}

TEST(TextForm, DateLinesAndAddressTablesFillTheDirectory) {
    auto run = Text({
        "TO:FAX/82-2-1234-5678",
        K("일자 : 2015-10-16"),  // the line before is the destination line, rewritten
        K("  가락 청과  "),
        K("일자 : 2015-10-16"),
        K("주소 : 서울│ 가락상회 │02-000"),  // dropped, second cell named
        K("│주소 : 서울 책임자│김"),         // cells "", "주소 : 서울 책임자", "김": kept
        K("주소 : 서울│"),                   // one cell only: no entry, dropped
        K("주소 : 서울││x"),                 // empty second cell
        K("주소 : 서울"),                    // no bar: plain text
        ".END",
    });
    EXPECT_EQ(run.output, (Lines{"dacom,0212345678,0212345678", K("\"일자 : 2015-10-16\""),
                                 K("\"  가락 청과  \""), K("\"일자 : 2015-10-16\""),
                                 K("\"│주소 : 서울 책임자│김\""), K("\"주소 : 서울\""), "<nnnn>"}));
    Lines dir = {"0-2-1234-5678|0212345678", "|0212345678", K("가락 청과|0212345678"),
                 K("가락상회|0212345678"), K("주소 : 서울 책임자|0212345678")};
    std::sort(dir.begin(), dir.end(), [](auto& a, auto& b) { return CompareLines(a, b) < 0; });
    EXPECT_EQ(run.directory, dir);
}

TEST(TextForm, DirectoryEntriesBeforeAnyDestinationHaveAnEmptyNumber) {
    auto run = Text({K("가락"), K("일자 : 1")});
    EXPECT_EQ(run.directory, (Lines{K("가락|")}));
}

TEST(TextForm, DateLineFirstIsAnError) {
    try {
        Text({K("일자 : 2015-10-16"), "TO:FAX/82-2-1234-5678", ".END"});
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("doc.txt:1: a date line", 0), 0u) << e.what();
    }
}

TEST(TextForm, SearchesNeverStartOnATrailByte) {
    // 0x81 0x54 is one Korean syllable whose trail byte is "T": the line holds the bytes
    // "TO:FAX/82..." but not as characters, so it is text.
    std::string syllable = "\x81\x54";
    auto run = Text({"TO:FAX/82-2-1234-5678", syllable + "O:FAX/82-2-9999-9999", ".END"});
    EXPECT_EQ(run.output,
              (Lines{"dacom,0212345678,0212345678", "\"" + syllable + "O:FAX/82-2-9999-9999\"", "<nnnn>"}));
}

TEST(TextForm, TextHoldingJobMarkersIsTakenLiterally) {
    // A text line holding "<nnnn>" ends the block, as the marker would.
    auto run = Text({"TO:FAX/82-2-1234-5678", "a", "x<nnnn>y", "b", ".END"});
    EXPECT_EQ(run.output, (Lines{"dacom,0212345678,0212345678", "\"a\"", "<nnnn>"}));
}
