// Submission-file texts, character-aligned searches, the CP949 check and the destination
// directory.
#include <gtest/gtest.h>

#include <random>

#include "client/convert/cp949_text.h"
#include "client/convert/dest_directory.h"
#include "client/convert/submission_format.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/working_folder.h"
#include "tests/unit/convert_fixtures.h"

using namespace orufax;
using namespace orufax::convert;
using orufax::test::K;
using Lines = std::vector<std::string>;

TEST(SubmissionFormat, Amounts) {
    struct Case {
        std::int32_t v;
        const char* want;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {999, "999"},
                 {1000, "1,000"},
                 {-5000, "-5,000"},
                 {-1234, "-1,234"},
                 {1234567, "1,234,567"},
                 {-999, "-999"},
                 {100000, "100,000"},
                 {INT32_MAX, "2,147,483,647"},
                 {INT32_MIN, "-2,147,483,648"}};
    for (const auto& c : cases) EXPECT_EQ(FormatAmount(c.v), c.want);
}

TEST(SubmissionFormat, ParseAmount) {
    EXPECT_EQ(ParseAmount("0"), 0);
    EXPECT_EQ(ParseAmount("-0"), 0);
    EXPECT_EQ(ParseAmount("+12"), 12);
    EXPECT_EQ(ParseAmount("0001"), 1);
    EXPECT_EQ(ParseAmount("2147483647"), INT32_MAX);
    EXPECT_EQ(ParseAmount("-2147483648"), INT32_MIN);
    for (const char* bad : {"", "-", "+", "2147483648", "-2147483649", "1.0", "1,000", " 1", "1 ", "0x10",
                            "$10", "1e3", "--1", "99999999999999999999"})
        EXPECT_FALSE(ParseAmount(bad).has_value()) << bad;
}

TEST(SubmissionFormat, FileName) {
    EXPECT_EQ(SubmissionFileName("JH", {2015, 10, 16, 14, 30, 25}), "JH_151016143025.csv");
    EXPECT_EQ(SubmissionFileName("", {2000, 1, 2, 3, 4, 5}), "_000102030405.csv");
    EXPECT_EQ(FormatStamp({2099, 12, 31, 23, 59, 59}), "991231235959");
}

TEST(Cp949Text, CharacterAlignedSearch) {
    const std::string t =
        "\x81\x54"
        "O:X";  // a syllable whose trail byte is "T"
    EXPECT_EQ(FindText(t, "TO:"), npos);
    EXPECT_EQ(FindText("aTO:" + t + "TO:", "TO:"), 1u);
    EXPECT_EQ(FindText(t + "TO:", "TO:"), 5u);
    EXPECT_EQ(ReplaceAll(t + "TO:x" + t, "TO:", "0"), t + "0x" + t);
    EXPECT_EQ(RemoveAll(K("판매원표 번호 : 12판매원표 번호 : 3"), K("판매원표 번호 : ")), "123");
    // A bar that is really the second half of a syllable pair is not a bar.
    const std::string bar = K("│");
    EXPECT_EQ(SplitAt("a" + bar + "b" + bar, bar), (std::vector<std::string_view>{"a", "b", ""}));
    EXPECT_EQ(SplitAt("abc", bar), (std::vector<std::string_view>{"abc"}));
    EXPECT_EQ(TrimView(" \t x y \r\n"), "x y");
}

TEST(Cp949Text, FastCheckAgreesWithIconv) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 20000; ++n) {
        std::string s;
        int len = n % 7;
        for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(byte(rng)));
        EXPECT_EQ(FindInvalidCp949(s) == npos, IsValidCp949(s)) << n;
    }
    EXPECT_EQ(FindInvalidCp949(K("홍길동 상회 ABC 123")), npos);
    EXPECT_EQ(FindInvalidCp949("abcdefghijkl\x80x"), 12u);
    EXPECT_EQ(FindInvalidCp949("abcdefghijklmnopq\xB0"), 17u);  // a lead byte at the end
    EXPECT_EQ(FindInvalidCp949(std::string("\0a", 2)), npos);
}

TEST(Cp949Text, DisplayText) {
    EXPECT_EQ(DisplayText(K("가 A")), "가 A");
    EXPECT_EQ(DisplayText("a\xFF"
                          "b\xB0"),
              "a\\xFFb\\xB0");
}

TEST(DestDirectory, LoadAddSave) {
    test::TempDir dir;
    auto path = DestInfoPath(dir.path());
    EXPECT_EQ(path, dir.path() / "Report" / "DestInfo.ini");
    EXPECT_THROW(DestDirectory::Load(path), FileError);
    test::WriteBytes(path, K("홍길동|02\r\nb|2\nB|2\r\n|5\r\n1|0"));
    auto d = DestDirectory::Load(path);
    EXPECT_EQ(d.Lines(), (Lines{"|5", "1|0", "b|2", K("홍길동|02")}));
    d.Add("ab|1");
    d.Add(K("가"), "031");
    d.Add("AB|1");                                                      // equal to ab|1 under the case fold
    for (int i = 0; i < 40; ++i) d.Add("x|" + std::to_string(i % 20));  // the bulk path
    d.Save(path);
    Lines want = {"|5", "1|0", "ab|1", "b|2"};
    std::vector<int> xs;
    for (int i = 0; i < 20; ++i) want.push_back("x|" + std::to_string(i));
    std::sort(want.begin() + 4, want.end(), [](auto& a, auto& b) { return CompareLines(a, b) < 0; });
    want.push_back(K("가|031"));
    want.push_back(K("홍길동|02"));
    EXPECT_EQ(ReadLineFile(path), want);
    EXPECT_EQ(test::ReadBytes(path).substr(0, 4), "|5\r\n");
}

TEST(DestDirectory, BulkAndOneByOneAgree) {
    std::mt19937 rng(3);
    std::vector<std::string> entries;
    const char* names[] = {"a", "A", "b", "가", "|", "1", "Z"};
    for (int i = 0; i < 300; ++i)
        entries.push_back(std::string(names[rng() % 7]) + "|" + std::to_string(rng() % 5));
    // Entries that end in a lone lead byte: its key must not take the next entry's first byte.
    for (int i = 0; i < 30; ++i) entries.push_back(std::string(names[rng() % 7]) + "\xB0");
    DestDirectory bulk({"A|1", "z|9"});
    SortedLineList single(Lines{"A|1", "z|9"});
    for (auto& e : entries) {
        bulk.Add(e);
        single.Insert(e);
    }
    // Saved straight from the merge, and read back as a list, alike.
    test::TempDir dir;
    bulk.Save(dir / "saved.ini");
    EXPECT_EQ(test::ReadBytes(dir / "saved.ini"), JoinLines(single.Lines()));
    EXPECT_EQ(bulk.Lines(), single.Lines());
    bulk.Add("a|0");  // after the list was read: a second round of the same
    single.Insert("a|0");
    bulk.Save(dir / "saved.ini");
    EXPECT_EQ(test::ReadBytes(dir / "saved.ini"), JoinLines(single.Lines()));
}

TEST(DestDirectory, Lookup) {
    Lines lines = {"|0212345678", K("가락|0212345678"), K("나|031"), K("다|0311")};
    EXPECT_EQ(LookupDestinationName(lines, "0212345678"), "");
    EXPECT_EQ(LookupDestinationName(lines, "031"), K("나"));
    EXPECT_EQ(LookupDestinationName({K("다|0311")}, "031"), K("다1"));  // "|031" removed, the rest stays
    EXPECT_EQ(LookupDestinationName(lines, "9"), std::nullopt);
}

TEST(DestDirectory, LookupIsAPlainByteSearch) {
    // Names cut between two fixed columns end in a lead byte without its trail byte, and
    // the converter writes them so: the "|" after such a byte is found all the same.
    const std::string cut = K("홍길") + "\xB0";
    struct Case {
        Lines lines;
        std::string number;
        std::optional<std::string> want;
    } cases[] = {
        {{cut + "|0212345678"}, "0212345678", cut},
        {{"\xB0|0311", K("나|031")},
         "031",
         "\xB0"
         "1"},                                                  // the first line in file order
        {{cut + "|031|031" + cut + "|031"}, "031", cut + cut},  // every "|031" removed
        {{"\xB0|031\xB0|031"}, "031", "\xB0\xB0"},
        {{cut + "|0212345678"}, "021234567", cut + "8"},
        {{cut + "|0212345678"}, "0311", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LookupDestinationName(c.lines, c.number), c.want) << c.lines[0];
}
