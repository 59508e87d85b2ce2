// Recognition of the picked document and what the window shows for it: the four types and
// their texts, the length and prefix rule, the date question and the service-form check.
#include <gtest/gtest.h>

#include "client/convert/recognition.h"
#include "client/core/errors.h"
#include "tests/unit/convert_fixtures.h"

using namespace orufax;
using namespace orufax::convert;
using orufax::test::K;
using orufax::test::Rec;
using orufax::test::WriteBytes;
namespace fs = std::filesystem;

namespace {
// The fixed "now" handed to ExamineFaxFile, so the date question is decided against 2015-10-16: a
// slip dated 20151016 passes quietly, while one dated 20151015 asks.
const LocalDateTime kToday{2015, 10, 16, 9, 0, 0};
}

// DocumentType is numbered from 1 to 4 and throws std::out_of_range outside that range. Each entry
// carries four texts: the check box name, the caption, the subject line and the type label.
TEST(Recognition, DocumentTypeTexts) {
    ASSERT_EQ(DocumentTypes().size(), 4u);
    EXPECT_STREQ(DocumentType(1).checkBox, "ChkBox_Wonpyo");
    EXPECT_STREQ(DocumentType(1).caption, "판매원표");
    EXPECT_STREQ(DocumentType(1).subject, "※ 판매원표 발송 ※");
    EXPECT_STREQ(DocumentType(1).typeLabel, "판매원표 발송");
    EXPECT_STREQ(DocumentType(2).checkBox, "ChkBox_JongHap");
    EXPECT_STREQ(DocumentType(2).caption, "종합계산서");
    EXPECT_STREQ(DocumentType(2).subject, "■ 종합계산서 발송 ■");
    EXPECT_STREQ(DocumentType(2).typeLabel, "종합계산서 발송");
    EXPECT_STREQ(DocumentType(3).checkBox, "ChkBox_JungSan");
    EXPECT_STREQ(DocumentType(3).caption, "정산서");
    EXPECT_STREQ(DocumentType(3).subject, "♠ 수탁판매 계산서(정산서) 발송 ♠");
    EXPECT_STREQ(DocumentType(3).typeLabel, "수탁판매 계산서 발송(정산서)");
    EXPECT_STREQ(DocumentType(4).checkBox, "ChkBox_ChulHa");
    EXPECT_STREQ(DocumentType(4).caption, "출하실적카드");
    EXPECT_STREQ(DocumentType(4).subject, "♥ 출하실적관리카드 발송 ♥");
    EXPECT_STREQ(DocumentType(4).typeLabel, "출하실적관리카드");
    EXPECT_THROW(DocumentType(0), std::out_of_range);
    EXPECT_THROW(DocumentType(5), std::out_of_range);
}

TEST(Recognition, CheckBoxesActAsOneRadioGroup) {
    // The second argument is whether the clicked box is now ticked. A false leaves the choice as
    // it was, and a true reports the change with that type's subject and label.
    auto again = SelectDocumentType(2, false);  // the ticked box was clicked: it cleared itself
    EXPECT_FALSE(again.changed);
    auto chosen = SelectDocumentType(3, true);
    EXPECT_TRUE(chosen.changed);
    EXPECT_EQ(chosen.type, 3);
    EXPECT_EQ(chosen.subject, "♠ 수탁판매 계산서(정산서) 발송 ♠");
    EXPECT_EQ(chosen.typeLabel, "수탁판매 계산서 발송(정산서)");
}

TEST(Recognition, FileDialog) {
    // The folder and pattern come back as given; only the filter name is fixed.
    FilePick p = FaxFilePick("/home/user/docs", "*.txt");
    EXPECT_EQ(p.startFolder, "/home/user/docs");
    EXPECT_EQ(p.filterName, "팩스전송파일");
    EXPECT_EQ(p.filterPattern, "*.txt");
}

// Types 1 to 3 are told apart by the byte length of the last line: 25 for type 1, 85 for type 2
// and 24 for type 3. A break at the very end starts no new line, but "\r\n\r\n" leaves an empty
// last line. Type 4 is known by a first line that starts exactly with "form_chulhacard,", lower
// case and with the comma. Types outside 1..4 give false, not an exception.
TEST(Recognition, LengthOfTheLastLineInBytes) {
    const std::string len25 = std::string(25, 'x');
    const std::string korean25 = K("가나다라마바사아자차카타 ");  // 12 syllables and a space
    // K gives CP949, so each syllable is two bytes: 12 × 2 + 1 = 25.
    ASSERT_EQ(korean25.size(), 25u);
    struct Case {
        std::string bytes;
        int type;
        bool want;
    } cases[] = {
        {"head\r\n" + len25 + "\r\n", 1, true},
        {"head\r\n" + len25, 1, true},
        {"head\r\n" + len25 + "\r\n", 2, false},
        {"head\r\n" + len25 + "\r\n\r\n", 1, false},  // ends with an empty line
        {"head\n" + korean25 + "\n", 1, true},
        // A syllable cut after its lead byte: the lead byte and the blank after it count
        // as the two bytes they are.
        {"head\r\n" + korean25.substr(0, 22) + "\xB0  " + "\r\n", 1, true},
        {"head\r\n" + std::string(23, 'x') + "\xB0\r\n", 3, true},
        {std::string(85, 'y') + "\r", 2, true},
        {std::string(24, 'z'), 3, true},
        {std::string(24, 'z'), 1, false},
        {"", 1, false},
        {"", 4, false},
        {K("form_chulhacard,0212345678,홍길동\r\n\"a\"\r\n"), 4, true},
        {K(" form_chulhacard,0212345678,홍길동\r\n"), 4, false},
        {"form_chulhacard\r\n", 4, false},
        {"FORM_CHULHACARD,1\r\n", 4, false},
        {len25, 5, false},
        {len25, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesDocumentTypeBytes(c.bytes, c.type), c.want) << c.type << " " << c.bytes;
}

// The file is read and then judged by the byte rule; a missing file throws FileError instead of
// giving false.
TEST(Recognition, MatchesDocumentTypeReadsTheFile) {
    test::TempDir dir;
    WriteBytes(dir / "a.txt", std::string(24, 'z'));
    EXPECT_TRUE(MatchesDocumentType(dir / "a.txt", 3));
    EXPECT_THROW(MatchesDocumentType(dir / "none.txt", 3), FileError);
}

namespace {
// The result is a type-1 slip: an 85-byte header with "###H1" at column 1 and the date at column
// 14, then a 25-byte last line.
std::string Slip(std::string_view date) {
    return test::Doc({Rec(85, {{1, "###H1"}, {14, date}}), std::string(25, 'T')});
}
}  // namespace

TEST(ExamineFaxFile, AssociationFormAcceptsTodaysDocument) {
    test::TempDir dir;
    WriteBytes(dir / "a.txt", Slip("20151016"));
    auto check = ExamineFaxFile(DocumentForm::Association, dir / "a.txt", 1, "판매원표 발송", kToday);
    EXPECT_EQ(check.action, FaxFileCheck::Action::Show);
    EXPECT_FALSE(check.box.has_value());
    // The preview turns CR LF into "\n" and drops the final break. The header traced out is 5
    // bytes of "###H1", 8 blanks up to column 14, 8 date digits and 64 blanks, 85 in all.
    EXPECT_EQ(check.preview, "###H1        20151016" + std::string(64, ' ') + "\n" + std::string(25, 'T'));
}

TEST(ExamineFaxFile, WrongTypeMessage) {
    test::TempDir dir;
    WriteBytes(dir / "a.txt", Slip("20151016"));
    // The 25-byte last line does not fit type 2, so the file is rejected. The message is built
    // from the label passed in plus "용 파일이 아닙니다", and no preview is made.
    auto check = ExamineFaxFile(DocumentForm::Association, dir / "a.txt", 2, "종합계산서 발송", kToday);
    EXPECT_EQ(check.action, FaxFileCheck::Action::Reject);
    ASSERT_TRUE(check.box.has_value());
    EXPECT_EQ(*check.box,
              (MessageBox{"파일 형식 오류", "★ 선택하신 파일은 종합계산서 발송용 파일이 아닙니다.",
                          MsgIcon::Information, MsgButtons::Ok}));
    EXPECT_EQ(check.preview, "");
}

TEST(ExamineFaxFile, DateQuestion) {
    test::TempDir dir;
    WriteBytes(dir / "a.txt", Slip("20151015"));
    // Here the date differs from today, so the window asks with OK and Cancel. Today is shown as
    // yyyy-mm-dd and the file date in year, month and day parts, and the preview is still filled.
    auto check = ExamineFaxFile(DocumentForm::Association, dir / "a.txt", 1, "판매원표 발송", kToday);
    EXPECT_EQ(check.action, FaxFileCheck::Action::AskDate);
    ASSERT_TRUE(check.box.has_value());
    EXPECT_EQ(check.box->title, "파일 생성일 오류");
    EXPECT_EQ(check.box->icon, MsgIcon::Question);
    EXPECT_EQ(check.box->buttons, MsgButtons::OkCancel);
    EXPECT_EQ(check.box->text,
              " 선택하신 파일은 오늘날짜(2015-10-16)의 전송파일이 아닙니다.\r\n\r\n"
              "파일날짜 : 2015년 10월 15일\r\n\r\n"
              "그래도 진행 하시겠습니까?");
    EXPECT_FALSE(check.preview.empty());

    // A first line too short for a date: the parts are what exists.
    WriteBytes(dir / "b.txt", "###H1    2015\r\n" + std::string(24, 'T'));
    auto shortLine = ExamineFaxFile(DocumentForm::Association, dir / "b.txt", 3, "x", kToday);
    EXPECT_EQ(shortLine.action, FaxFileCheck::Action::AskDate);
    EXPECT_NE(shortLine.box->text.find("파일날짜 : 년 월 일"), std::string::npos) << shortLine.box->text;
}

TEST(ExamineFaxFile, ShippingCardsAreNeverAskedForTheDate) {
    test::TempDir dir;
    WriteBytes(dir / "c.txt", K("form_chulhacard,0212345678,홍길동\r\n<nnnn>\r\n"));
    // A type-4 card is shown without a date check, though its first line holds no date at column
    // 14.
    auto check = ExamineFaxFile(DocumentForm::Association, dir / "c.txt", 4, "출하실적관리카드", kToday);
    EXPECT_EQ(check.action, FaxFileCheck::Action::Show);
    EXPECT_EQ(check.preview, "form_chulhacard,0212345678,홍길동\n<nnnn>");
}

TEST(ExamineFaxFile, ServiceFormRejectsATabInTheFirstLineOnly) {
    test::TempDir dir;
    WriteBytes(dir / "ok.txt", "form_wonpyo,1,a\r\nx\ty\r\n");
    // The service form passes this file as type 1 even though its last line is 3 bytes, so the
    // length rule plays no part here. A tab is only refused on the first line.
    auto ok = ExamineFaxFile(DocumentForm::Service, dir / "ok.txt", 1, "", kToday);
    EXPECT_EQ(ok.action, FaxFileCheck::Action::Show);
    EXPECT_EQ(ok.preview, "form_wonpyo,1,a\nx\ty");

    WriteBytes(dir / "bad.txt", "a\tb\r\nc\r\n");
    auto bad = ExamineFaxFile(DocumentForm::Service, dir / "bad.txt", 1, "", kToday);
    EXPECT_EQ(bad.action, FaxFileCheck::Action::Reject);
    EXPECT_EQ(*bad.box, (MessageBox{"파일 형식 오류", "★ 선택하신 파일은 팩스전송용 파일이 아닙니다.",
                                    MsgIcon::Information, MsgButtons::Ok}));
    // Even a rejected service file gets its preview.
    EXPECT_EQ(bad.preview, "a\tb\nc");
}

TEST(ExamineFaxFile, TextFormExaminesNothing) {
    // The text form returns Nothing without opening the file, so a path that does not exist does
    // not throw.
    auto check = ExamineFaxFile(DocumentForm::Text, "/nonexistent/file", 1, "", kToday);
    EXPECT_EQ(check.action, FaxFileCheck::Action::Nothing);
}

TEST(ExamineFaxFile, UnreadableFileThrows) {
    // The association and service forms both read the file, so a missing one throws FileError.
    EXPECT_THROW(ExamineFaxFile(DocumentForm::Association, "/nonexistent/file", 1, "", kToday), FileError);
    EXPECT_THROW(ExamineFaxFile(DocumentForm::Service, "/nonexistent/file", 1, "", kToday), FileError);
}

TEST(ExamineFaxFile, PreviewShowsBytesThatAreNotCp949) {
    test::TempDir dir;
    WriteBytes(dir / "x.txt",
               "a\xFF"
               "b\r\n" +
                   std::string(25, 'T'));
    // The byte 0xFF, which is not CP949, is shown as the four characters "\xFF". The default date
    // and empty label do not touch the preview's start.
    auto check = ExamineFaxFile(DocumentForm::Association, dir / "x.txt", 1, "", LocalDateTime{});
    EXPECT_EQ(check.preview.substr(0, 6), "a\\xFFb");
}
