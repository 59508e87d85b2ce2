// Association form: record layouts, quoting, amounts, page repeats, filler lines, jobs,
// directory entries and the error paths.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/convert/conversion_error.h"
#include "client/convert/converter.h"
#include "tests/unit/convert_fixtures.h"

using namespace orufax;
using namespace orufax::convert;
using orufax::test::K;
using orufax::test::Rec;
using Lines = std::vector<std::string>;

namespace {

// A record whose every used byte range is filled edge to edge with a value that shows a
// shifted range: texts "<" + letters + ">", amounts zero-padded digits of from and to.
// Unused bytes are "~", so a range that reaches one shows it.
struct RB {
    // The record starts as `length` '~' bytes with the record code at its front.
    std::string r;
    RB(std::size_t length, std::string_view code) : r(length, '~') { r.replace(0, code.size(), code); }
    // `from` is the 1-based byte position used by the record layouts. Put(3, "12345") fills bytes
    // 3 to 7. It returns the bytes written, so a call can double as the expected output.
    std::string Put(int from, std::string_view bytes) {
        r.replace(static_cast<std::size_t>(from - 1), bytes.size(), bytes);
        return std::string(bytes);
    }
    // A text field: returns what the output must hold.
    std::string Text(int from, int to) {
        // Fills bytes from..to inclusive with '<', then to-from-1 copies of one letter, then '>'.
        // Text(24, 35) gives '<' + ten 'y' ('a' + 24 % 26) + '>'. A range read one byte short
        // loses the '>', and one read too long picks up a neighbour or '~'.
        std::string v =
            "<" + std::string(static_cast<std::size_t>(to - from - 1), static_cast<char>('a' + from % 26)) +
            ">";
        return Put(from, v);
    }
    // An amount field holding from * 1000 + to: returns its "#,##0" text.
    std::string Amount(int from, int to) {
        // Zero-pads from*1000+to to the field width. Amount(265, 274) writes "0000265274" and
        // expects "265,274", and Amount(3, 12) writes "0000003012" and expects "3,012". The
        // expected text is built from the two parts, which works while `from` stays below 1000.
        std::string digits = std::to_string(from * 1000 + to);
        std::string v = std::string(static_cast<std::size_t>(to - from + 1) - digits.size(), '0') + digits;
        Put(from, v);
        std::string t = std::to_string(to);
        return std::to_string(from) + "," + std::string(3 - t.size(), '0') + t;
    }
};

// Inner quotes are not doubled, matching the converter's output tested further down.
std::string Q(const std::string& v) { return "\"" + v + "\""; }

// Runs ConvertAssociationForm with the given form type over `lines` through test::RunBody. The
// result carries the output lines, the directory entries and whether the run completed.
test::BodyRun Assoc(int type, const Lines& lines, Lines directory = {}) {
    return test::RunBody(
        lines, [type](ConversionContext& c) { ConvertAssociationForm(c, type); }, std::move(directory));
}

// A well-formed document for each type, small values.
std::string H1(int type, std::string_view date = "20151016") {
    // Type 1 uses the 85-byte heading layout. Every other type uses the 210-byte one, with seven
    // text fields after the date.
    return type == 1 ? Rec(85, {{1, "###H1"},
                                {14, date},
                                {24, "가락청과"},
                                {36, "서울 송파구"},
                                {56, "02-400-1234"},
                                {71, "대표"}})
                     : Rec(210, {{1, "###H1"},
                                 {14, date},
                                 {24, "가락청과"},
                                 {36, "서울"},
                                 {56, "F3"},
                                 {86, "F4"},
                                 {146, "F5"},
                                 {161, "F6"},
                                 {181, "F7"}});
}
// In every layout the fax number starts at byte 3 and the date at byte 18. The name starts at byte
// 86 for type 1 and at byte 38 otherwise. Only the 470-byte layout (type 3 or any other) holds
// amounts, from byte 326 on.
std::string H2(int type, std::string_view fax, std::string_view name = "홍길동 상회") {
    switch (type) {
        case 1:
            return Rec(294, {{1, "H2"},
                             {3, fax},
                             {18, "20151016"},
                             {86, name},
                             {120, "S2"},
                             {180, "S3"},
                             {195, "S4"},
                             {265, "1"},
                             {275, "2"},
                             {285, "3"}});
        case 2:
            return Rec(262, {{1, "H2"},
                             {3, fax},
                             {18, "20151016"},
                             {26, "S1"},
                             {38, name},
                             {78, "S3"},
                             {108, "S4"},
                             {168, "S5"},
                             {183, "S6"},
                             {203, "S7"},
                             {233, "S8"}});
        default:
            return Rec(470, {{1, "H2"},  {3, fax},    {18, "20151016"}, {26, "S1"},  {38, name},
                             {78, "S3"}, {108, "S4"}, {168, "S5"},      {183, "S6"}, {213, "S7"},
                             {326, "1"}, {336, "2"},  {346, "3"},       {356, "4"},  {366, "5"},
                             {406, "6"}, {416, "7"},  {426, "S8"},      {436, "S9"}, {451, "S10"}});
    }
}
// Types 1 and 2 put the line number `n` at byte 3, and the type 3 detail has no such field. Each
// amount position holds digits, so these records parse without errors.
std::string D1(int type, int n = 1) {
    std::string k = std::to_string(n);
    switch (type) {
        case 1:
            return Rec(200, {{1, "D1"},
                             {3, k},
                             {8, "사과"},
                             {58, "부사"},
                             {88, "10kg"},
                             {108, "특"},
                             {128, "박스"},
                             {138, "10"},
                             {148, "2000"},
                             {158, "20000"},
                             {171, "a"},
                             {181, "b"}});
        case 2:
            return Rec(170, {{1, "D1"},
                             {3, k},
                             {8, "배추"},
                             {58, "c2"},
                             {88, "1"},
                             {98, "2"},
                             {111, "3"},
                             {121, "4"},
                             {141, "5"},
                             {151, "6"},
                             {161, "7"}});
        default:
            return Rec(148, {{1, "D1"},
                             {32, "무"},
                             {62, "c2"},
                             {82, "c3"},
                             {97, "c4"},
                             {113, "1"},
                             {123, "2"},
                             {133, "3"},
                             {146, "c5"}});
    }
}
// `code` lets one layout serve several total records, such as T1 and T2 for types 1 and 2. Type 3
// uses the 24-byte layout, whose second amount starts at byte 12.
std::string T(int type, std::string_view code) {
    if (type == 1) return Rec(25, {{1, code}, {3, "10"}, {13, "20000"}});
    if (type == 2)
        return Rec(85,
                   {{1, code}, {3, "1"}, {13, "2"}, {26, "3"}, {36, "4"}, {56, "5"}, {66, "6"}, {76, "7"}});
    return Rec(24, {{1, code}, {3, "10"}, {12, "20000"}});
}

}  // namespace

// ---- record layouts, field by field ---------------------------------------------------

TEST(AssociationLayout, SalesSlipEveryFieldRange) {
    // The date is written as separate year, month and day parts, so a shifted range for any part
    // would show in the heading text.
    RB h1(85, "###H1");
    h1.Put(14, "2015");
    h1.Put(18, "10");
    h1.Put(20, "16");
    std::string f1 = h1.Text(24, 35), f2 = h1.Text(36, 55), f3 = h1.Text(56, 70), f4 = h1.Text(71, 85);

    RB h2(294, "H2");
    std::string fax = h2.Text(3, 17);
    h2.Put(18, "2015");
    h2.Put(22, "10");
    h2.Put(24, "16");
    std::string s1 = h2.Text(86, 119), s2 = h2.Text(120, 179), s3 = h2.Text(180, 194), s4 = h2.Text(195, 204);
    std::string a1 = h2.Amount(265, 274), a2 = h2.Amount(275, 284), a3 = h2.Amount(285, 294);

    RB d1(200, "D1");
    // The line number field comes out verbatim, unquoted, with its inner space and '~' bytes
    // untouched.
    std::string k = d1.Put(3, "K~ ~K");
    std::string c1 = d1.Text(8, 57), c2 = d1.Text(58, 87), c3 = d1.Text(88, 107), c4 = d1.Text(108, 127),
                c5 = d1.Text(128, 137);
    std::string da1 = d1.Amount(138, 147), da2 = d1.Amount(148, 157), da3 = d1.Amount(158, 170);
    // Bytes 174 to 180 stay '~'. Since neither C6 nor C7 may contain '~', both ranges must end and
    // start exactly there.
    std::string c6 = d1.Text(171, 173), c7 = d1.Text(181, 200);

    RB t1(25, "T1");
    std::string ta1 = t1.Amount(3, 12), ta2 = t1.Amount(13, 25);
    RB t2(25, "T2");
    std::string tb1 = t2.Amount(3, 12), tb2 = t2.Amount(13, 25);

    // In the expected lines, the fax number appears unquoted on the job header line and first on
    // the addressee line. T1 becomes a subtotal row and T2 a total row, each with its amounts in
    // the sixth and eighth columns. The job ends with "<nnnn>".
    auto run = Assoc(1, {h1.r, h2.r, d1.r, t1.r, t2.r});
    std::string heading = "2015" + K("년 ") + "10" + K("월 ") + "16" + K("일") + "," + Q(f1) + "," + Q(f2) +
                          "," + Q(f3) + "," + Q(f4);
    std::string addressee = fax + "," + Q("2015-10-16") + "," + Q(s1) + "," + Q(s2) + "," + Q(s3) + "," +
                            Q(s4) + "," + Q(a1) + "," + Q(a2) + "," + Q(a3);
    Lines want = {
        "form_wonpyo," + fax + "," + fax,
        heading,
        addressee,
        k + "," + Q(c1) + "," + Q(c2) + "," + Q(c3) + "," + Q(c4) + "," + Q(c5) + "," + Q(da1) + "," +
            Q(da2) + "," + Q(da3) + "," + Q(c6) + "," + Q(c7),
        "," + K("소계") + ",,,,," + Q(ta1) + ",," + Q(ta2) + ",,",
        "," + K("합계") + ",,,,," + Q(tb1) + ",," + Q(tb2) + ",,",
        "<nnnn>",
    };
    EXPECT_EQ(run.output, want);
    // The directory entry is name|fax, with the name taken from S1, bytes 86 to 119.
    EXPECT_EQ(run.directory, Lines{s1 + "|" + fax});
    EXPECT_TRUE(run.completed);
}

TEST(AssociationLayout, InvoiceEveryFieldRange) {
    RB h1(210, "###H1");
    h1.Put(14, "20151016");
    std::string f[7] = {h1.Text(24, 35),   h1.Text(36, 55),   h1.Text(56, 85),  h1.Text(86, 145),
                        h1.Text(146, 160), h1.Text(161, 180), h1.Text(181, 210)};
    RB h2(262, "H2");
    std::string fax = h2.Text(3, 17);
    h2.Put(18, "20151016");
    std::string s[7] = {h2.Text(26, 37),   h2.Text(38, 77),   h2.Text(78, 107), h2.Text(108, 167),
                        h2.Text(168, 182), h2.Text(183, 202), h2.Text(203, 232)};
    std::string s8 = h2.Text(233, 262);
    RB d1(170, "D1");
    std::string k = d1.Put(3, "12345");
    std::string c1 = d1.Text(8, 57), c2 = d1.Text(58, 87);
    std::string a[7] = {d1.Amount(88, 97),   d1.Amount(98, 110),  d1.Amount(111, 120), d1.Amount(121, 130),
                        d1.Amount(141, 150), d1.Amount(151, 160), d1.Amount(161, 170)};
    RB t1(85, "T1");
    std::string t[7] = {t1.Amount(3, 12),  t1.Amount(13, 25), t1.Amount(26, 35), t1.Amount(36, 45),
                        t1.Amount(56, 65), t1.Amount(66, 75), t1.Amount(76, 85)};
    // T2 is a copy of T1 with only the code changed. Type 2 prints both as the same total line,
    // which is why `want` holds `total` twice.
    RB t2 = t1;
    t2.Put(1, "T2");

    auto run = Assoc(2, {h1.r, h2.r, d1.r, t1.r, t2.r});
    std::string heading = "2015" + K("년 ") + "10" + K("월 ") + "16" + K("일");
    for (auto& x : f) heading += "," + Q(x);
    std::string addressee = fax + "," + Q("2015-10-16");
    for (auto& x : s) addressee += "," + Q(x);
    addressee += "," + Q(s8);
    std::string detail = k + "," + Q(c1) + "," + Q(c2);
    for (auto& x : a) detail += "," + Q(x);
    std::string total = "," + K("합계") + ",";
    for (auto& x : t) total += "," + Q(x);
    Lines want = {"form_jonghap," + fax + "," + fax, heading, addressee, detail, total, total, "<nnnn>"};
    EXPECT_EQ(run.output, want);
    // For type 2 the directory name is the field at bytes 38 to 77, the second addressee text.
    EXPECT_EQ(run.directory, Lines{s[1] + "|" + fax});
}

TEST(AssociationLayout, SettlementEveryFieldRange) {
    RB h1(210, "###H1");
    h1.Put(14, "20151016");
    std::string f[7] = {h1.Text(24, 35),   h1.Text(36, 55),   h1.Text(56, 85),  h1.Text(86, 145),
                        h1.Text(146, 160), h1.Text(161, 180), h1.Text(181, 210)};
    RB h2(470, "H2");
    std::string fax = h2.Text(3, 17);
    h2.Put(18, "20151016");
    std::string s[7] = {h2.Text(26, 37),   h2.Text(38, 77),   h2.Text(78, 107), h2.Text(108, 167),
                        h2.Text(168, 182), h2.Text(183, 212), h2.Text(213, 242)};
    std::string a[7] = {h2.Amount(326, 335), h2.Amount(336, 345), h2.Amount(346, 355), h2.Amount(356, 365),
                        h2.Amount(366, 375), h2.Amount(406, 415), h2.Amount(416, 425)};
    std::string s8 = h2.Text(426, 435), s9 = h2.Text(436, 445), s10 = h2.Text(451, 470);
    RB d1(148, "D1");
    std::string c[4] = {d1.Text(32, 61), d1.Text(62, 81), d1.Text(82, 96), d1.Text(97, 112)};
    std::string da[3] = {d1.Amount(113, 122), d1.Amount(123, 132), d1.Amount(133, 145)};
    std::string c5 = d1.Text(146, 148);
    RB t0(24, "T0");
    std::string ta1 = t0.Amount(3, 11), ta2 = t0.Amount(12, 24);

    auto run = Assoc(3, {h1.r, h2.r, d1.r, t0.r});
    std::string heading = "2015" + K("년 ") + "10" + K("월 ") + "16" + K("일");
    for (auto& x : f) heading += "," + Q(x);
    std::string addressee = fax + "," + Q("2015-10-16");
    for (auto& x : s) addressee += "," + Q(x);
    for (auto& x : a) addressee += "," + Q(x);
    addressee += "," + Q(s8) + "," + Q(s9) + "," + Q(s10);
    std::string detail = Q(c[0]) + "," + Q(c[1]) + "," + Q(c[2]) + "," + Q(c[3]) + "," + Q(da[0]) + "," +
                         Q(da[1]) + "," + Q(da[2]) + "," + Q(c5);
    // The type 3 total row starts with its label, not with an empty column as in types 1 and 2.
    Lines want = {"form_jungsan," + fax + "," + fax, heading, addressee, detail,
                  K("합계") + ",,,," + Q(ta1) + ",," + Q(ta2) + ","};
    for (int i = 0; i < 8; ++i) want.push_back(",,,,,,,");  // 1 detail + total + 8 fillers = 10
    want.push_back("<nnnn>");
    EXPECT_EQ(run.output, want);
    EXPECT_EQ(run.directory, Lines{s[1] + "|" + fax});
}

// ---- fields: trimming, quoting, amounts ------------------------------------------------

TEST(AssociationFields, AmountsAndTexts) {
    // Amounts lose surrounding spaces and tabs, a leading '+' and leading zeros. "-0" becomes 0
    // and thousands separators are added. Both ends of the signed 32-bit range are accepted.
    struct Case {
        std::string a1, a2;
        std::string want1, want2;
    } cases[] = {
        {" 1234567", "-5000", "1,234,567", "-5,000"},
        {"0", "-0", "0", "0"},
        {"+42", "   -1234", "42", "-1,234"},
        {"2147483647", "-2147483648", "2,147,483,647", "-2,147,483,648"},
        {"0000000999", "1000", "999", "1,000"},
        {"\t12\t", "100000", "12", "100,000"},
    };
    for (const auto& c : cases) {
        // The T1 record is built by hand: A1 is written from byte 3 (range 3-12) and A2 from byte
        // 13 (range 13-25), with spaces elsewhere.
        std::string t = std::string(25, ' ');
        t.replace(0, 2, "T1");
        t.replace(2, c.a1.size(), c.a1);
        t.replace(12, c.a2.size(), c.a2);
        auto run = Assoc(1, {t});
        ASSERT_EQ(run.output.size(), 1u) << c.a1;
        EXPECT_EQ(run.output[0], "," + K("소계") + ",,,,," + Q(c.want1) + ",," + Q(c.want2) + ",,")
            << c.a1 << " " << c.a2;
    }
}

// The fax number and name are trimmed. Quotes inside the name stay single in both the addressee
// line and the directory entry. The label text before the number in the last field is removed.
TEST(AssociationFields, NamesTrimmedQuotesNotEscapedSlipNumberRemoved) {
    std::string h2 = Rec(262, {{1, "H2"},
                               {3, "  031-123-4567 "},
                               {18, "20151016"},
                               {26, "S1"},
                               {38, "  김 \"큰\" 농원  "},
                               {78, "S3"},
                               {108, "S4"},
                               {168, "S5"},
                               {183, "S6"},
                               {203, "S7"},
                               {233, "판매원표 번호 : 12345"}});
    auto run = Assoc(2, {h2});
    ASSERT_EQ(run.output.size(), 3u);
    EXPECT_EQ(run.output[0], "form_jonghap,031-123-4567,031-123-4567");
    EXPECT_EQ(run.output[1], "") << "an addressee before any heading record adds an empty heading line";
    EXPECT_EQ(run.output[2], K("031-123-4567,\"2015-10-16\",\"S1\",\"김 \"큰\" "
                               "농원\",\"S3\",\"S4\",\"S5\",\"S6\",\"S7\",\"12345\""));
    EXPECT_EQ(run.directory, Lines{K("김 \"큰\" 농원|031-123-4567")});

    // Removed wherever it stands.
    std::string inside = Rec(262, {{1, "H2"}, {3, "1"}, {233, "X판매원표 번호 : 7"}});
    auto run2 = Assoc(2, {inside});
    EXPECT_EQ(run2.output[2].substr(run2.output[2].size() - 5), ",\"X7\"");
}

TEST(AssociationFields, BlankNameGivesEntryStartingWithBar) {
    auto run = Assoc(1, {H2(1, "0212345678", "")});
    EXPECT_EQ(run.directory, Lines{"|0212345678"});
}

// Cutting the record at 172 bytes leaves only "a" of C6 (bytes 171-173) and no C7 at all. Short
// text fields give what exists rather than an error.
TEST(AssociationFields, ShortTextFieldsGiveWhatExists) {
    // A detail record cut after C6: C7 is empty, the amounts are all there.
    std::string d = D1(1).substr(0, 172);
    auto run = Assoc(1, {d});
    ASSERT_EQ(run.output.size(), 1u);
    EXPECT_EQ(run.output[0],
              K("1    ,\"사과\",\"부사\",\"10kg\",\"특\",\"박스\",\"10\",\"2,000\",\"20,000\",\"a\",\"\""));
    // A heading record of 15 bytes: the date parts are partial, every field empty.
    auto run2 = Assoc(1, {"###H1        20", H2(1, "1")});
    EXPECT_EQ(run2.output[1], "20" + K("년 ") + K("월 ") + K("일") + ",\"\",\"\",\"\",\"\"");
}

// ---- pages and jobs ------------------------------------------------------------------------

TEST(AssociationPages, SalesSlipRepeatsHeadingAfterTwentyCountedLines) {
    // With 25 details on type 1, the heading and addressee repeat after the 20th detail, but the
    // job header line appears only once.
    Lines doc = {H1(1), H2(1, "0212345678")};
    for (int i = 1; i <= 25; ++i) doc.push_back(D1(1, i));
    doc.push_back(T(1, "T1"));
    doc.push_back(T(1, "T2"));
    auto run = Assoc(1, doc);
    auto single = Assoc(1, {H1(1), H2(1, "0212345678"), D1(1, 1)});
    const std::string& heading = single.output[1];
    const std::string& addressee = single.output[2];
    // header, heading, addressee, 20 details, heading, addressee, 5 details, T1, T2, end
    ASSERT_EQ(run.output.size(), 3u + 20 + 2 + 5 + 3);
    EXPECT_EQ(run.output[0].rfind("form_wonpyo,", 0), 0u);
    EXPECT_EQ(run.output[23], heading);
    EXPECT_EQ(run.output[24], addressee);
    EXPECT_EQ(run.output[25].substr(0, 5), "21   ");
    EXPECT_EQ(run.output.back(), "<nnnn>");
    int headers = 0;
    for (auto& l : run.output) headers += l.rfind("form_", 0) == 0;
    EXPECT_EQ(headers, 1);
}

TEST(AssociationPages, CountsAndResets) {
    struct Case {
        const char* name;
        int type;
        int details;
        bool t1, t2;
        // Index 22 is the 20th counted line after the three opening lines (3 to 22). In the
        // 40-detail case, the second pair follows index 44: 22, plus the pair, plus 20 more.
        std::vector<int> repeatsAfter;  // output indexes after which the heading pair stands
    } cases[] = {
        // type 1 counts D1 and T1: 19 details + T1 = 20 -> pair after T1.
        {"slip 19+T1", 1, 19, true, true, {22}},
        // T2 is not counted for type 1.
        {"slip 20 details", 1, 20, false, true, {22}},
        {"slip 19, no T1", 1, 19, false, true, {}},
        // type 2 counts D1, T1 and T2: 19 + T1 = 20.
        {"invoice 19+T1", 2, 19, true, true, {22}},
        // type 2: 19 + T2 = 20, but T2 resets the count first: no repeat.
        {"invoice 19+T2", 2, 19, false, true, {}},
        {"invoice 40", 2, 40, true, true, {22, 44}},
    };
    for (const auto& c : cases) {
        Lines doc = {H1(c.type), H2(c.type, "0212345678")};
        for (int i = 1; i <= c.details; ++i) doc.push_back(D1(c.type, i));
        if (c.t1) doc.push_back(T(c.type, "T1"));
        if (c.t2) doc.push_back(T(c.type, "T2"));
        auto run = Assoc(c.type, doc);
        std::vector<int> at;
        // The scan starts after the opening three lines and records every place where the next two
        // lines equal the original heading and addressee.
        for (std::size_t i = 3; i + 2 < run.output.size(); ++i)
            if (run.output[i + 1] == run.output[1] && run.output[i + 2] == run.output[2])
                at.push_back(static_cast<int>(i));
        EXPECT_EQ(at, c.repeatsAfter) << c.name;
    }
}

TEST(AssociationPages, CounterRunsOnAcrossDocumentsWithoutT2) {
    // Type 1: 15 details in a document without "T2", then a second document with 5:
    // the count does not restart at the addressee record.
    Lines doc = {H1(1), H2(1, "0211111111")};
    // These details and the second addressee carry no T2. The 15 + 5 = 20 counted lines put the
    // repeated pair after the very last detail, at indexes 26 and 27, and it carries the second
    // addressee.
    for (int i = 0; i < 15; ++i) doc.push_back(D1(1));
    doc.push_back(H2(1, "0222222222"));
    for (int i = 0; i < 5; ++i) doc.push_back(D1(1));
    auto run = Assoc(1, doc);
    // 3 + 15 + 3 + 5 + repeated pair (of the second addressee) at the very end
    ASSERT_EQ(run.output.size(), 28u);
    EXPECT_EQ(run.output[26], run.output[19]);  // heading
    EXPECT_EQ(run.output[27], run.output[20]);  // second addressee
}

TEST(AssociationPages, SalesSlipTwoDocumentsTwoJobs) {
    // For type 1 each T2 ends a job, so two documents for the same number still give two headers
    // and two job ends, unlike type 3 below.
    auto run = Assoc(1, {H1(1), H2(1, "0211111111", "가"), D1(1), T(1, "T2"), H2(1, "0211111111", "나"),
                         D1(1), T(1, "T2")});
    Lines want_headers;
    int headers = 0, ends = 0;
    for (auto& l : run.output) {
        headers += l.rfind("form_wonpyo,", 0) == 0;
        ends += l == "<nnnn>";
    }
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(run.directory, (Lines{K("가|0211111111"), K("나|0211111111")}));
}

TEST(AssociationPages, SettlementFillersAndRepeats) {
    // Builds one heading record, then, for each (fax, details) pair, an addressee, that many
    // details and a T0 total.
    auto settle = [](std::vector<std::pair<std::string, int>> docs) {
        Lines doc = {H1(3)};
        for (auto& [fax, details] : docs) {
            doc.push_back(H2(3, fax));
            for (int i = 0; i < details; ++i) doc.push_back(D1(3));
            doc.push_back(T(3, "T0"));
        }
        return Assoc(3, doc);
    };
    const std::string filler = ",,,,,,,";
    auto count = [](const Lines& l, const std::string& what) {
        return static_cast<int>(std::count(l.begin(), l.end(), what));
    };

    // 4 details: total + 5 fillers, no repeat.
    auto r4 = settle({{"0211111111", 4}});
    // The output is header, heading, addressee, 4 details, total, 5 fillers and job end. Details
    // plus total plus fillers come to ten lines.
    EXPECT_EQ(r4.output.size(), 1u + 2 + 4 + 1 + 5 + 1);
    EXPECT_EQ(count(r4.output, filler), 5);
    EXPECT_EQ(count(r4.output, r4.output[1]), 1);

    // 12 details: pair after the 10th, then 2 details, total, 7 fillers.
    auto r12 = settle({{"0211111111", 12}});
    // Ten details fill a page, so the pair sits at indexes 13 and 14. The remaining 2 details plus
    // the total take 3 lines, padded with 7 fillers.
    ASSERT_EQ(r12.output.size(), 1u + 2 + 10 + 2 + 2 + 1 + 7 + 1);
    EXPECT_EQ(r12.output[13], r12.output[1]);
    EXPECT_EQ(r12.output[14], r12.output[2]);
    EXPECT_EQ(count(r12.output, filler), 7);

    // 9 details: total is the 10th line, no filler, no repeat after the total.
    auto r9 = settle({{"0211111111", 9}});
    // Nine details plus the total make exactly ten lines, so no filler is needed, and the total
    // itself starts no new page.
    EXPECT_EQ(r9.output.size(), 1u + 2 + 9 + 1 + 1);
    EXPECT_EQ(count(r9.output, filler), 0);

    // 10 details: pair after the 10th, then total and 9 fillers.
    auto r10 = settle({{"0211111111", 10}});
    // The pair comes after the 10th detail, before the total, so the total opens a fresh page
    // padded with 9 fillers.
    EXPECT_EQ(r10.output.size(), 1u + 2 + 10 + 2 + 1 + 9 + 1);

    // Two documents for one number: one header, one job end at the very end.
    auto same = settle({{"0211111111", 2}, {"0211111111", 3}});
    EXPECT_EQ(count(same.output, "form_jungsan,0211111111,0211111111"), 1);
    EXPECT_EQ(count(same.output, "<nnnn>"), 1);
    EXPECT_EQ(same.output.back(), "<nnnn>");
    // The second document continues the same job. Only the header and the job end are shared; each
    // document still brings its own heading and addressee lines and its own padding.
    EXPECT_EQ(same.output.size(), 1u + (2 + 2 + 1 + 7) + (2 + 3 + 1 + 6) + 1);

    // A new number: job end, then the new header.
    auto other = settle({{"0211111111", 1}, {"0322222222", 1}, {"0211111111", 1}});
    // Returning to an earlier number still opens a new job. Each header after the first must
    // directly follow a job end.
    Lines heads;
    for (std::size_t i = 0; i < other.output.size(); ++i)
        if (other.output[i].rfind("form_jungsan,", 0) == 0) {
            heads.push_back(other.output[i]);
            if (i > 0) {
                EXPECT_EQ(other.output[i - 1], "<nnnn>");
            }
        }
    EXPECT_EQ(heads, (Lines{"form_jungsan,0211111111,0211111111", "form_jungsan,0322222222,0322222222",
                            "form_jungsan,0211111111,0211111111"}));
    EXPECT_EQ(count(other.output, "<nnnn>"), 3);
}

TEST(AssociationPages, SettlementDetailsWithoutAddresseeDoNotRepeat) {
    Lines doc = {H1(3)};
    for (int i = 0; i < 10; ++i) doc.push_back(D1(3));
    auto run = Assoc(3, doc);
    // A heading record alone writes nothing. With no addressee there is no pair to repeat, so ten
    // details give ten lines and the job end.
    EXPECT_EQ(run.output.size(), 11u);  // 10 details and the closing job end
}

TEST(AssociationPages, OtherLinesIgnoredEmptyDocumentsStillComplete) {
    // Type 1 ignores unrecognised lines, writes nothing and still completes. Type 3 writes a job
    // end even when nothing else was written.
    auto run = Assoc(1, {"", "   ", "XX something", "h2 lower case", H2(3, "1").substr(0, 1)});
    EXPECT_TRUE(run.output.empty());
    EXPECT_TRUE(run.completed);
    auto run3 = Assoc(3, {"nothing"});
    EXPECT_EQ(run3.output, Lines{"<nnnn>"});
    // Records of another type's layout: "T0" means nothing to a sales slip, "T1" nothing
    // to a settlement statement.
    EXPECT_TRUE(Assoc(1, {T(3, "T0")}).output.empty());
    EXPECT_EQ(Assoc(3, {T(1, "T1"), T(1, "T2")}).output, Lines{"<nnnn>"});
}

// ---- errors ------------------------------------------------------------------------------

TEST(AssociationErrors, BadAmountsStopWithFileLineRangeAndText) {
    // Each message names file and line, record kind and code, amount name, 1-based byte range and
    // the bytes found, padding included. 2147483648 lies one past the signed 32-bit maximum.
    struct Case {
        int type;
        std::string record;
        std::string wantInMessage;
    } cases[] = {
        {1, Rec(25, {{1, "T1"}, {3, "12.5"}, {13, "1"}}),
         "doc.txt:2: sales slip subtotal record \"T1\": amount A1 (bytes 3-12) is not a whole number in the "
         "signed 32-bit range: found \"12.5      \""},
        {1, Rec(25, {{1, "T2"}, {3, "1"}}),
         "doc.txt:2: sales slip total record \"T2\": amount A2 (bytes 13-25) is empty: found \"             "
         "\""},
        {1, "T1        1", "amount A2 (bytes 13-25) is missing: the record is only 11 bytes long"},
        {1, Rec(25, {{1, "T1"}, {3, "2147483648"}, {13, "0"}}), "found \"2147483648\""},
        {1, Rec(25, {{1, "T1"}, {3, "1 000"}, {13, "0"}}), "found \"1 000     \""},
        {1, Rec(25, {{1, "T1"}, {3, "-"}, {13, "0"}}), "found \"-         \""},
        {1, Rec(25, {{1, "T1"}, {3, "1,000"}, {13, "0"}}), "found \"1,000     \""},
        {2, Rec(170, {{1, "D1"}, {88, "1"}, {98, "2"}, {111, "3"}, {121, "4"}, {141, "x5"}}),
         "doc.txt:2: comprehensive invoice detail record \"D1\": amount A5 (bytes 141-150)"},
        {3, "T0       5",
         "doc.txt:2: settlement statement total record \"T0\": amount A2 (bytes 12-24) is missing: the "
         "record is only 10 bytes long"},
        {3, Rec(24, {{1, "T0"}, {3, "5"}, {12, "구천"}}), "found \"구천"},
    };
    for (const auto& c : cases) {
        try {
            // The record is always the second input line, so every expected message carries
            // "doc.txt:2:".
            Assoc(c.type, {"first line", c.record});
            ADD_FAILURE() << "no error for " << c.record;
        } catch (const ConversionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.wantInMessage), std::string::npos) << e.what();
        }
    }
}

TEST(AssociationErrors, ShortAmountThatStillHoldsDigitsIsRead) {
    // The record ends inside A2, but what exists of it is a number.
    auto run = Assoc(1, {"T1       10     200"});
    EXPECT_EQ(run.output, Lines{"," + K("소계") + ",,,,,\"10\",,\"200\",,"});
}
