/*
 * Tests for the text helpers. They cover splitting delimited fields with quotes and double-byte
 * characters, trimming, picking out digits, bounded decimal parsing, reading and writing line
 * files, a sorted case-folding line list, and CP949/UTF-8 conversion. Most tests walk a table of
 * cases through one function and compare the result. The file tests work in a temporary folder and
 * count its entries afterwards, which proves that no extra file is left beside the target.
 */
#include "client/core/textrules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "tests/support/test_support.h"

using namespace orufax;
using orufax::test::K;

namespace {
using Fields = std::vector<std::string>;
}

// Empty fields between delimiters and after a final one are kept. A blank outside quotes also ends
// a field, and blanks at either end make no empty field. Inside quotes a doubled quote becomes one
// quote, and an unclosed quote runs to the end of the text. Empty or all-blank text gives no
// fields at all, while a lone delimiter gives two empty fields.
TEST(Split, DelimitedTextRule) {
    struct Case {
        std::string text;
        char delim;
        Fields want;
    } cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"a,b,", ',', {"a", "b", ""}},
        {"a b,c", ',', {"a", "b", "c"}},
        {"\"a, b\",c", ',', {"a, b", "c"}},
        {"\"say \"\"hi\"\"\",x", ',', {"say \"hi\"", "x"}},
        {"\"open,end", ',', {"open,end"}},
        {"", ',', {}},
        {" \t\r\n ", ',', {}},
        {"  a , b  ", ',', {"a", "b"}},
        {"x|y|\"1|2\"", '|', {"x", "y", "1|2"}},
        {",", ',', {"", ""}},
    };
    // The text is printed on failure so the failing case can be told apart from the others.
    for (const auto& c : cases) EXPECT_EQ(Split(c.text, c.delim), c.want) << "text: " << c.text;
}

TEST(Split, TrailByteIsNeverDelimiterQuoteOrBlank) {
    // A lead byte always takes the next byte with it, even where that pair is not valid
    // CP949, so a damaged document cannot shift every field after it.
    std::string pipeTrail = "\x81\x7C";
    std::string commaTrail = "\x81\x41";  // valid: its trail byte is the letter "A"
    // The pair must be valid so that the last check tests trail-byte handling, not the handling of
    // broken input.
    ASSERT_TRUE(IsValidCp949(commaTrail));
    // The lead byte takes the quote as its trail byte, so no quoted field opens and the field
    // keeps both quote characters.
    EXPECT_EQ(Split("\x81\"x\",y", ','), (Fields{"\x81\"x\"", "y"}));
    // The pipe inside the pair does not split, so only the second pipe ends a field.
    EXPECT_EQ(Split("a" + pipeTrail + "b|c", '|'), (Fields{"a" + pipeTrail + "b", "c"}));
    EXPECT_EQ(Split(K("홍길동,02-123"), ','), (Fields{K("홍길동"), "02-123"}));
    // With 'A' as delimiter, the trail bytes equal to 'A' never split, so the whole text is one
    // field.
    EXPECT_EQ(Split(commaTrail + "," + commaTrail, 'A'), (Fields{commaTrail + "," + commaTrail}));
}

// Trim keeps inner blanks and removes only those at the ends. DigitsOnly keeps ASCII digits alone,
// so text without any gives an empty string.
TEST(TextRules, TrimAndDigits) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(Trim(K(" 가 ")), K("가"));
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(DigitsOnly("02-1234-5678"), "0212345678");
    EXPECT_EQ(DigitsOnly(K("없음")), "");
}

// A value comes back only when the whole text is an optional sign followed by ASCII digits and
// lies in the inclusive range [low, high]. Leading zeros are fine, and a magnitude above INT64_MAX
// is refused with either sign. With DecimalSign::Refused even a '+' makes the text invalid.
// Blanks, separators, points, prefixes and full-width digits are all refused.
TEST(TextRules, DecimalNumbers) {
    // The full 64-bit range, so in those cases only overflow can refuse a number.
    constexpr std::int64_t kMin = INT64_MIN, kMax = INT64_MAX;
    struct Case {
        const char* text;
        std::int64_t low, high;
        DecimalSign sign;
        std::optional<std::int64_t> want;
    } cases[] = {
        {"0", kMin, kMax, DecimalSign::Allowed, 0},
        {"-0", kMin, kMax, DecimalSign::Allowed, 0},
        {"+12", kMin, kMax, DecimalSign::Allowed, 12},
        {"0001", kMin, kMax, DecimalSign::Allowed, 1},
        {"-45", kMin, kMax, DecimalSign::Allowed, -45},
        {"9223372036854775807", kMin, kMax, DecimalSign::Allowed, kMax},
        {"-9223372036854775807", kMin, kMax, DecimalSign::Allowed, -kMax},
        {"9223372036854775808", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"-9223372036854775808", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"99999999999999999999999", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"2147483647", INT32_MIN, INT32_MAX, DecimalSign::Allowed, 2147483647},
        {"-2147483648", INT32_MIN, INT32_MAX, DecimalSign::Allowed, -2147483648LL},
        {"2147483648", INT32_MIN, INT32_MAX, DecimalSign::Allowed, std::nullopt},
        {"-2147483649", INT32_MIN, INT32_MAX, DecimalSign::Allowed, std::nullopt},
        {"", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"-", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"+", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"--5", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"+-5", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {" 5", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"5 ", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"1,000", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"1.5", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"0x10", kMin, kMax, DecimalSign::Allowed, std::nullopt},
        {"\xEF\xBC\x95", kMin, kMax, DecimalSign::Allowed, std::nullopt},  // a full-width digit
        {"80", 1, 65535, DecimalSign::Refused, 80},
        {"65535", 1, 65535, DecimalSign::Refused, 65535},
        {"065535", 1, 65535, DecimalSign::Refused, 65535},
        {"65536", 1, 65535, DecimalSign::Refused, std::nullopt},
        {"0", 1, 65535, DecimalSign::Refused, std::nullopt},
        {"+80", 1, 65535, DecimalSign::Refused, std::nullopt},
        {"-80", -100, 100, DecimalSign::Refused, std::nullopt},
        {"10000", 0, 10000, DecimalSign::Allowed, 10000},
        {"10001", 0, 10000, DecimalSign::Allowed, std::nullopt},
        {"-1", 0, 10000, DecimalSign::Allowed, std::nullopt},
    };
    // The message shows the text and the range of the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimal(c.text, c.low, c.high, c.sign), c.want)
            << '"' << c.text << "\" in [" << c.low << ", " << c.high << "]";
}

// The stripped bytes are space and 0x01 to 0x1F. DEL is not one of them, so it stops the trim at
// the front.
TEST(TextRules, TrimTakesBlanksAndControlsFromBothEnds) {
    EXPECT_EQ(TrimView("\x01\x1F\x7F a \x0B\x0C"), "\x7F a");
    // The explicit length is needed because a plain literal would end at the NUL. The view comes
    // back whole because NUL stops the trim.
    EXPECT_EQ(TrimView(std::string_view("\0a", 2)), std::string_view("\0a", 2));  // NUL is not a blank
    EXPECT_EQ(TrimView(" \t\r\n"), "");
    EXPECT_EQ(TrimView(K("\t가 나\r\n")), K("가 나"));
}

// CR LF, a lone LF and a lone CR each count as one break, and a final break adds no empty last
// line. "a\r\r\n" is a lone CR followed by a CR LF, which is two breaks, so one empty line follows
// "a".
TEST(LineFiles, BreaksAndEnds) {
    struct Case {
        std::string bytes;
        Fields want;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\n", {"a", "b", "c"}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\n", {"a", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitLines(c.bytes), c.want) << c.bytes;
    // Every line ends with CR LF, the last included.
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// The second write must replace the file as a whole; an append would leave "one" and "two" in
// front.
TEST(LineFiles, AtomicWriteReplacesWholeFileAndKeepsNoTemporary) {
    test::TempDir dir;
    auto path = dir / "list.ini";
    WriteLineFile(path, {"one", "two"});
    WriteLineFile(path, {"three"});
    EXPECT_EQ(test::ReadBytes(path), "three\r\n");
    // A single entry shows the write left no temporary file behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
    // A missing file throws FileError rather than reading as empty. Writing into a missing folder
    // throws the same error.
    EXPECT_THROW(ReadLineFile(dir / "missing.ini"), FileError);
    EXPECT_THROW(WriteLineFile(dir / "no-such-folder" / "x.ini", {"a"}), FileError);
}

TEST(LineFiles, PreparedReplacementTakesEffectOnlyWhenCommitted) {
    test::TempDir dir;
    auto path = dir / "list.ini";
    WriteLineFile(path, {"old"});
    auto entries = [&] {
        int n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
        return n;
    };
    {
        // Write puts the content in a file beside the target and leaves the target untouched until
        // Commit.
        PreparedFile dropped = PreparedFile::Write(path, "new\r\n");
        EXPECT_EQ(test::ReadBytes(path), "old\r\n");
        EXPECT_EQ(entries(), 2);  // the new content waits beside the file
    }
    // Destroying the object without Commit kept the old content and removed the waiting file.
    EXPECT_EQ(test::ReadBytes(path), "old\r\n");
    EXPECT_EQ(entries(), 1);
    PreparedFile kept = PreparedFile::Write(path, "new\r\n");
    PreparedFile moved = std::move(kept);  // the one moved from no longer owns the file
    moved.Commit();
    EXPECT_EQ(test::ReadBytes(path), "new\r\n");
    // After Commit no waiting file remains beside the target.
    EXPECT_EQ(entries(), 1);
    // Write fails at once when the folder is missing, before any Commit is possible.
    EXPECT_THROW(PreparedFile::Write(dir / "no-such-folder" / "x.ini", "a"), FileError);
}

TEST(SortedLineList, OneOrderForEveryList) {
    // Punctuation ("|" included) before digits, digits before letters, letters before
    // double-byte characters; a prefix first.
    SortedLineList list(Fields{K("가"), "b", "B2", "a", "3|x", "1|x", "11|x", "13|x", "|z", "1", " a", "!"});
    // " a" comes first and "1" precedes "1|x" as its prefix. "11|x", "13|x", "3|x" are ordered
    // byte by byte, not by numeric value. "b" precedes "B2" because the comparison folds case.
    EXPECT_EQ(list.Lines(),
              (Fields{" a", "!", "|z", "1", "1|x", "11|x", "13|x", "3|x", "a", "b", "B2", K("가")}));
}

TEST(SortedLineList, EqualOnlyWhenIdenticalAfterCaseFold) {
    // "Abc|1", "abc|1" and "ABC|1" fold to the same line, so only the first stays. The trailing
    // blank makes "abc|1 " a line of its own.
    SortedLineList list(Fields{"Abc|1", "abc|1", "abc|1 ", "ABC|1"});
    EXPECT_EQ(list.Lines(), (Fields{"Abc|1", "abc|1 "}));  // the first of equal lines stays
    // Insert returns false for a line that folds to one already held.
    EXPECT_FALSE(list.Insert("aBC|1"));
    EXPECT_TRUE(list.Insert("abc-1"));
    // IndexOf also folds case. Index 1 shows "abc-1" sorted ahead of the "Abc|1" line.
    EXPECT_EQ(list.IndexOf("ABC|1"), 1);
    // Double-byte trail bytes are never folded: these two differ only in a trail byte
    // that happens to be a letter code.
    std::string lower = "\x81\x61", upper = "\x81\x41";
    SortedLineList k(Fields{lower, upper});
    // Both pairs stay, because only single-byte letters are folded.
    EXPECT_EQ(k.Size(), 2u);
}

TEST(SortedLineList, LoadSaveRoundTrip) {
    test::TempDir dir;
    auto path = dir / "sorted.ini";
    // All three break styles appear, and "B" folds to "b".
    test::WriteBytes(path, "b\na\rB\r\n");
    auto list = SortedLineList::Load(path);
    // Load splits, sorts and drops folded duplicates, keeping the first.
    EXPECT_EQ(list.Lines(), (Fields{"a", "b"}));
    list.Insert("c");
    list.Save(path);
    EXPECT_EQ(test::ReadBytes(path), "a\r\nb\r\nc\r\n");
    // With true, a missing file loads as an empty list.
    EXPECT_EQ(SortedLineList::Load(dir / "none.ini", true).Size(), 0u);
}

TEST(Codec, RoundTripAndRefusals) {
    std::string cp = K("판매원표 발송");
    // The strict conversion returns UTF-8 for valid CP949.
    EXPECT_EQ(Cp949ToUtf8(cp), "판매원표 발송");
    try {
        // A character with no CP949 code throws EncodingError, and the message names its code
        // point in U+ form.
        Utf8ToCp949("fax ☃ now");
        FAIL() << "a snowman has no CP949 code";
    } catch (const EncodingError& e) {
        EXPECT_NE(std::string(e.what()).find("U+2603"), std::string::npos) << e.what();
    }
    // Invalid bytes make the strict conversion throw. A lead byte at the end makes the text
    // invalid.
    EXPECT_THROW(Cp949ToUtf8("\xFF\xFF"), EncodingError);
    EXPECT_FALSE(IsValidCp949("ab\x81"));
}

// The display conversion never fails. Each byte that starts no valid character becomes one
// replacement character, and reading goes on at the next byte. A lead byte followed by a byte it
// cannot take therefore costs only the lead byte.
TEST(Codec, DisplayConversionReplacesEachByteThatIsNotCp949) {
    struct Case {
        const char* what;
        std::string cp949;
        std::string utf8;
    };
    // The UTF-8 replacement character that stands for each byte that cannot be converted.
    const std::string bad = "\xEF\xBF\xBD";
    // In the last case only the first byte of the refused pair is replaced. Its second byte then
    // starts a new pair with the byte after it.
    const std::vector<Case> cases = {
        {"Hangul of the common range", "\xB4\xEB\xB9\xDA\xBB\xF3\xC8\xB8", "대박상회"},
        {"Hangul of the extended range, a letter as second byte", "\x81\x41\xC6\x52", "갂힣"},
        {"symbols of two UTF-8 bytes", "\xA1\xA4\xA2\xE7", "·®"},
        {"the euro sign", "\xA2\xE6", "€"},
        {"a long run of one-byte text between Hangul",
         "\xB4\xEB"
         "0312345678, ORD-000001 12/16 10:00"
         "\xB9\xDA",
         "대0312345678, ORD-000001 12/16 10:00박"},
        {"text of one byte as it is", "ORD-01, \"x\"|7\r\n", "ORD-01, \"x\"|7\r\n"},
        {"a lead byte at the end", "\xB4\xEB\xB0", "대" + bad},
        {"a lead byte before a quote", "\xB0\"", bad + "\""},
        {"bytes that start nothing",
         "\x80"
         "A\xFF\xFF",
         bad + "A" + bad + bad},
        {"a user-defined row", "\xC9\xA1,", bad + bad + ","},
        {"a lead byte before a letter it cannot take", "\xC7\x41", bad + "A"},
        // The system converter refuses 0xA2 0xE8 only after reading both bytes; the text
        // around it and the next byte are kept like anywhere else.
        {"the pair 0xA2 0xE8",
         "AB\xA2\xE8"
         "CD",
         "AB" + bad + bad + "CD"},
        {"the pair 0xA2 0xE8 before a character", "\xA2\xE8\xA1\xB4\xEB", bad + "\xE7\x83\x8F" + "대"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Cp949ToUtf8ForDisplay(c.cp949), c.utf8);
        std::string appended = "x";
        // The append form must add the same text after what is already there and leave that prefix
        // untouched.
        AppendCp949ToUtf8ForDisplay(appended, c.cp949);
        EXPECT_EQ(appended, "x" + c.utf8);
    }
    // A long text with a broken character every few bytes converts in one pass.
    std::string many, want;
    // 20000 groups make 80000 bytes. In each group the lead byte before the comma is replaced and
    // the comma is kept.
    for (int i = 0; i < 20000; ++i) {
        many += "\xB4\xEB\xB0,";
        want += "대" + bad + ",";
    }
    EXPECT_EQ(Cp949ToUtf8ForDisplay(many), want);
}
