// SMS rules: the data file check and its preview, the upload's parts, the gateway's
// verdict, the addresses, the telephone-number display, the reply-number answer, the
// activity log and the message texts.
#include "client/sms/sms_rules.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::sms;
using orufax::test::K;
using orufax::test::ReadBytes;
using orufax::test::TempDir;
using orufax::test::WriteBytes;

namespace {

// One input to the file check with the verdict and preview both checks must give; preview is
// compared only when fit is true, so unfit cases leave it empty.
struct FileCase {
    const char* what;
    std::string bytes;
    bool fit;
    std::string preview;  // the previewed lines, each with "\n"
};

// Each case goes through both the copying check and the in-place check, and they must agree. Line
// ends of CR LF, LF or CR all come back as "\n" in the preview. An empty or blank line anywhere
// makes the file unfit. A double quote may hold a tab inside a piece, but the quote ends with its
// line.
TEST(SmsFileCheck, VerdictAndPreviewFollowTheTabRule) {
    const std::string a = K("홍길동\t010-123-0000\t안녕하세요");
    const std::string b = K("방학동\t0101230000\t화창한 날씨입니다.");
    const std::vector<FileCase> cases = {
        {"two tabs after the name still make three pieces", K("홍길동\t\t010-123-0000\t안녕"), true,
         K("홍길동\t\t010-123-0000\t안녕") + "\n"},
        {"CR LF lines, last one ended", a + "\r\n" + b + "\r\n", true, a + "\n" + b + "\n"},
        {"last line without a line end", a + "\r\n" + b, true, a + "\n" + b + "\n"},
        {"LF only", a + "\n" + b + "\n", true, a + "\n" + b + "\n"},
        {"CR only", a + "\r" + b + "\r", true, a + "\n" + b + "\n"},
        {"an empty line between two valid lines", a + "\r\n\r\n" + b + "\r\n", false, ""},
        {"an empty line at the very end", a + "\r\n" + b + "\r\n\r\n", false, ""},
        {"four pieces", a + "\t" + K("덧붙임") + "\r\n", false, ""},
        {"a single tab at the end adds no piece", a + "\t\r\n", true, a + "\t\n"},
        {"a line of blanks only", a + "\r\n   \r\n", false, ""},
        {"only tabs", "\t\t\t\r\n", false, ""},
        {"an apostrophe joins the rest of the line", K("it's\t01012345678\t안녕") + "\r\n", false, ""},
        {"an unbalanced double quote runs to the line end", "a\t\"01012345678\tb\r\n", false, ""},
        {"a closed quote keeps its tab inside the piece", "a\t\"0101234\t5678\"\tb\r\n", true,
         "a\t\"0101234\t5678\"\tb\n"},
        {"a quote ends with its line", "n\t0101234567\t\"hi\r\nm\t0101234567\tok\"\r\n", true,
         "n\t0101234567\t\"hi\nm\t0101234567\tok\"\n"},
        {"the quote ends with the line, not the file", "a\t\"x\r\nn\t01012345678\tm\"\r\n", false, ""},
        {"11 and 10 characters are previewed, 9 are not",
         "a\t010-123-000\tm\r\nb\t0101230000\tm\r\nc\t010123000\tm\r\n", true,
         "a\t010-123-000\tm\nb\t0101230000\tm\n"},
        {"blanks are ordinary characters", " a \t 010123000 \t m \r\n", true, " a \t 010123000 \t m \n"},
        {"bytes that are not CP949 are carried", "\xff\xfe\t01012345678\t\x80\r\n", true,
         "\xff\xfe\t01012345678\t\x80\n"},
        {"an empty file", "", true, ""},
        {"a lone line end is one empty line", "\r\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SmsFileCheck r = CheckSmsFile(c.bytes);
        EXPECT_EQ(r.fit, c.fit);
        if (c.fit) EXPECT_EQ(r.preview, c.preview);
        // std::string(c.bytes) gives the in-place check its own temporary, so whatever it does to
        // that buffer leaves the case's bytes unchanged.
        const SmsFileCheck inPlace = CheckSmsFileInPlace(std::string(c.bytes));
        EXPECT_EQ(inPlace.fit, c.fit);
        if (c.fit) EXPECT_EQ(inPlace.preview, c.preview);
    }
}

TEST(SmsFileCheck, NamesTheFirstUnfitLineAndCountsThePreview) {
    const SmsFileCheck r = CheckSmsFile("a\t0101234567\tb\r\nx\ty\r\nq\r\n");
    EXPECT_FALSE(r.fit);
    EXPECT_EQ(r.firstUnfitLine, 2u);
    const SmsFileCheck big =
        CheckSmsFile(std::string(2000, 'x') + "\t01012345678\t" + std::string(100000, 'y'));
    EXPECT_TRUE(big.fit);
    EXPECT_EQ(big.previewLines, 1u);
}

// Unlike the file check, leading, trailing and doubled tabs make no empty pieces: "\ta\t\tb c\t"
// gives two. A single-quoted run keeps its tab, and a double quote inside a piece is an ordinary
// character.
TEST(SmsPieces, SplitsAsTheGatewayReadsThem) {
    EXPECT_EQ(SmsPieces("\ta\t\tb c\t"), (std::vector<std::string_view>{"a", "b c"}));
    EXPECT_EQ(SmsPieces("'a\tb'\tc\"d"), (std::vector<std::string_view>{"'a\tb'", "c\"d"}));
    EXPECT_TRUE(SmsPieces("").empty());
}

// Six parts come back in a fixed order, and only the last, DataFile, carries a filename and a
// content type. CallBack loses its dashes ("02-1234-5678" becomes "0212345678"). Subject is built
// from the date in in.today. GroupName is the last path component, while the filename keeps the
// whole path.
TEST(SmsUpload, PartsInOrderWithTheirBytes) {
    UploadInput in;
    in.userId = "demo";
    in.userPw = "demo1234";
    in.callBack = "02-1234-5678";
    in.filePath = "/home/clerk/문자/고객.txt";
    in.fileBytes = K("홍길동\t010-123-0000\t안녕\r\n");
    using namespace std::chrono;
    // A fixed date makes the expected Subject "2015-10-16 문자발송" exact.
    in.today = 2015y / October / 16d;
    const auto parts = BuildUploadParts(in);
    ASSERT_EQ(parts.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"UserID", "demo"},           {"UserPW", "demo1234"},
        {"CallBack", "0212345678"},   {"Subject", K("2015-10-16 문자발송")},
        {"GroupName", K("고객.txt")}, {"DataFile", K("홍길동\t010-123-0000\t안녕\r\n")},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(parts[i].name, expected[i].first);
        EXPECT_EQ(parts[i].value, expected[i].second);
        EXPECT_EQ(parts[i].filename.has_value(), i == 5);
        EXPECT_EQ(parts[i].contentType.has_value(), i == 5);
    }
    EXPECT_EQ(*parts[5].filename, K("/home/clerk/문자/고객.txt"));
    EXPECT_EQ(*parts[5].contentType, "text/plan");

    in.filePath = "/tmp/😀.txt";  // CP949 cannot hold it: refused with the name, never "?"
    // The refusal must be an exception whose message contains the path as the caller gave it.
    try {
        BuildUploadParts(in);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("/tmp/😀.txt"), std::string::npos) << e.what();
    }
}

// A reply is accepted when "QorMobile:9" appears anywhere in it, even inside HTML; "QorMobile:0",
// a page without the marker, or an empty body are refused. The reply-number length limit falls
// between "02-123" and "02-1234".
TEST(SmsUpload, VerdictReplyNumberAndAddresses) {
    EXPECT_TRUE(UploadAccepted("QorMobile:9 OK\r\nbatch=S000001\r\n"));
    EXPECT_TRUE(UploadAccepted("<html>…QorMobile:9…</html>"));
    EXPECT_FALSE(UploadAccepted("<html><body>Welcome</body></html>"));
    EXPECT_FALSE(UploadAccepted("QorMobile:0 ERROR login failed"));
    EXPECT_FALSE(UploadAccepted(""));
    EXPECT_TRUE(CallBackLongEnough("02-1234"));
    EXPECT_FALSE(CallBackLongEnough("02-123"));
    EXPECT_FALSE(CallBackLongEnough(""));
    // The user and password go into the query unescaped: "p&w" appears as written.
    EXPECT_EQ(SmsReportUrl("gw.example:8080", "kim", "p&w"),
              "http://gw.example:8080/Linkage/SMS/Report_DLL.php?UserID=kim&UserPW=p&w");
    EXPECT_EQ(LoginCheckUrl("gw.example", "smsid", "smspw"),
              "http://gw.example/Web/Login_Check.php?Login_ID=smsid&Login_PW=smspw&ORU=ORU");
}

// Characters that are not digits are dropped first, so " 02 1234 5678 " formats like "0212345678"
// and "abc" gives "". A leading 02 takes two digits as its group. Seven digits stay whole, eight
// split 4-4, and 13 digits starting with 00 split after three.
TEST(FormatPhoneNumber, TheDesignsExamples) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0212345678", "02-1234-5678"},
        {"021234567", "02-123-4567"},
        {"01012345678", "010-1234-5678"},
        {"0311234567", "031-123-4567"},
        {"031123456", "031-12-3456"},
        {"050712345678", "0507-1234-5678"},
        {"02123456789", "021-2345-6789"},
        {"12345678901", "123-4567-8901"},
        {"0011234567890", "001-1234567890"},
        {"1234567", "1234567"},
        {"010-1234-5678", "010-1234-5678"},
        {"12345678", "1234-5678"},
        {"", ""},
        {"abc", ""},
        {" 02 1234 5678 ", "02-1234-5678"},
        {"1212345678", "12-1234-5678"},
        {"1234567890123", "1234567890123"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FormatPhoneNumber(in), out) << in;
}

// Only a result header of exactly "OK" gives Numbers; "NONE" gives None whatever the body says.
// "FAIL" gives Error carrying the error header. A missing header, or "ok" in lower case, gives
// Error with an empty error text, so the service-error log line is only its prefix.
TEST(CallbackAnswer, ResultHeaderDecides) {
    auto ok = ReadCallbackAnswer("OK", std::nullopt, "0212345678\r\n010-1234-5678\r\n");
    ASSERT_EQ(ok.kind, CallbackAnswer::Kind::Numbers);
    EXPECT_EQ(CallbackRows(ok.lines), (std::vector<std::string>{"02-1234-5678", "010-1234-5678"}));
    // An empty line inside becomes an empty row; a short line shows its digits; blanks and
    // controls around the body go.
    auto inner = ReadCallbackAnswer("OK", std::nullopt, "\r\n 0212345678\r\n\r\n123\n\rx-y\r\n\t ");
    // Trimmed, the body leaves "0212345678", "", "123", then "\n\r" splits into "" and "x-y".
    // "x-y" holds no digits and shows as "", which makes five rows.
    EXPECT_EQ(CallbackRows(inner.lines), (std::vector<std::string>{"02-1234-5678", "", "123", "", ""}));
    // A body of blanks and line ends only yields no lines at all.
    EXPECT_TRUE(ReadCallbackAnswer("OK", std::nullopt, " \r\n").lines.empty());
    EXPECT_EQ(ReadCallbackAnswer("NONE", std::nullopt, "0212345678").kind, CallbackAnswer::Kind::None);
    auto bad = ReadCallbackAnswer("FAIL", "unknown UserID", "");
    EXPECT_EQ(bad.kind, CallbackAnswer::Kind::Error);
    EXPECT_EQ(bad.error, "unknown UserID");
    auto bare = ReadCallbackAnswer(std::nullopt, std::nullopt, "0212345678\r\n");
    EXPECT_EQ(bare.kind, CallbackAnswer::Kind::Error);
    EXPECT_EQ(LogTextServiceError(bare.error), "Exception1 ==> ");
    EXPECT_EQ(ReadCallbackAnswer("ok", std::nullopt, "0212345678").kind, CallbackAnswer::Kind::Error);
    EXPECT_EQ(LogTextFetchFailed("timed out"), "Exception2==> timed out");
}

// Entries go to Logs/<name>_YYYYMMDD.txt under the folder given, and the day comes from each
// entry's local moment. Each entry is one "date time : text" line ended by CR LF, and a line break
// inside the text becomes a space. morning + 15h is 00:05:07 the next day, so it opens the
// 20151017 file.
TEST(ActivityLog, AppendsOneLinePerEntryToTheDaysFile) {
    TempDir dir;
    using namespace std::chrono;
    const local_seconds morning = local_days{2015y / October / 16d} + 9h + 5min + 7s;
    WriteLog(dir.path(), "callback", "Exception1 ==> ", morning);
    WriteLog(dir.path(), "callback", "Exception2==> first\nsecond", morning + 14h);
    WriteLog(dir.path(), "callback", "next day", morning + 15h);
    EXPECT_EQ(
        ReadBytes(dir / "Logs/callback_20151016.txt"),
        "2015-10-16 09:05:07 : Exception1 ==> \r\n2015-10-16 23:05:07 : Exception2==> first second\r\n");
    EXPECT_EQ(ReadBytes(dir / "Logs/callback_20151017.txt"), "2015-10-17 00:05:07 : next day\r\n");
    // A plain file where the folder should be makes WriteLog throw instead of writing elsewhere.
    WriteBytes(dir / "blocked", "");
    EXPECT_THROW(WriteLog(dir / "blocked", "callback", "x", morning), std::exception);
}

// The message texts are compared byte for byte, including their CR LF breaks and the spaces that
// line up the example.
TEST(SmsMessages, ExactTexts) {
    const MessageBox unfit = msg::UnfitFile();
    EXPECT_EQ(unfit.title, "전송파일오류");
    EXPECT_EQ(unfit.icon, MsgIcon::Information);
    EXPECT_EQ(unfit.buttons, MsgButtons::Ok);
    EXPECT_EQ(unfit.text,
              "SMS 전송용 파일이 아닙니다.\r\n"
              "SMS 전송용파일은 아래의 예제와 같이 탭으로 분리 작성되어야 합니다.\r\n"
              "\r\n"
              "\r\n"
              "예) 이름   <탭>   휴대폰번호   <탭>   보낼내용\r\n"
              "\r\n"
              "    홍길동          010-123-0000        안녕하세요\r\n"
              "    방학동          010-000-1234        화창한 날씨입니다.");
    // The chosen number is put into the question as given, with Yes/No buttons.
    const MessageBox pick = msg::PickCallBack("02-1234-5678");
    EXPECT_EQ(pick, (MessageBox{"확인", "02-1234-5678 를 회신번호로 사용하시겠습니까?", MsgIcon::Information,
                                MsgButtons::YesNo, true}));
}

}  // namespace
