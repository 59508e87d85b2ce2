// The summary of an SMS batch before it goes: recipients, short and long messages by their
// CP949 bytes (90/91 and 2,000/2,001 at the edges), over-long messages, numbers that are
// not mobile numbers, repeated numbers, and the texts the page and orufax-cli show.
#include "client/sms/sms_summary.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/test_support.h"

namespace orufax::sms {
// A failed comparison shows lines and numbers, not bytes.
void PrintTo(const NumberOnLine& n, std::ostream* os) { *os << n.line << ":" << n.number; }
void PrintTo(const RepeatedNumber& r, std::ostream* os) {
    *os << r.number << " on";
    for (std::size_t l : r.lines) *os << " " << l;
}
}  // namespace orufax::sms

using namespace orufax;
using namespace orufax::sms;
using orufax::test::K;

namespace {

// `n` bytes of CP949 text: Korean syllables (two bytes each), and an "a" when n is odd.
std::string MessageOf(std::size_t n) {
    std::string m;
    for (std::size_t i = 0; i + 2 <= n; i += 2) m += K("가");
    if (n % 2) m += "a";
    return m;
}

std::string Recipient(const std::string& number, const std::string& message) {
    return K("홍길동") + "\t" + number + "\t" + message + "\r\n";
}

}  // namespace

TEST(SmsSummary, MessagesAreShortOrLongByTheirCp949Bytes) {
    ASSERT_EQ(K("가").size(), 2u);
    struct Case {
        const char* what;
        std::string message;
        std::size_t bytes;  // the message's size, as the carrier counts it
        bool isShort;
        bool overLong;
    };
    const Case cases[] = {
        {"one byte", "a", 1, true, false},
        {"45 Korean syllables: 90 bytes", MessageOf(90), 90, true, false},
        {"45 syllables and a letter: 91 bytes", MessageOf(91), 91, false, false},
        {"1,000 syllables: 2,000 bytes", MessageOf(2000), 2000, false, false},
        {"2,001 bytes", MessageOf(2001), 2001, false, true},
        {"a quoted message keeps its quotes", "\"" + MessageOf(88) + "\"", 90, true, false},
        {"blanks count", std::string(91, ' ') + "x", 92, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.message.size(), c.bytes);
        const SmsSummary s = SummarizeSmsFile("x\t01012345678\t" + c.message + "\r\n");
        EXPECT_EQ(s.recipients, 1u);
        EXPECT_EQ(s.shortMessages, c.isShort ? 1u : 0u);
        EXPECT_EQ(s.longMessages, c.isShort ? 0u : 1u);
        EXPECT_EQ(s.overLong, c.overLong ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
    }
}

TEST(SmsSummary, MobileNumbers) {
    struct Case {
        const char* number;
        bool mobile;
    };
    const Case cases[] = {
        {"010-1234-5678", true},
        {"01012345678", true},
        {"010-123-0000", true},
        {"0101230000", true},
        {"011-123-4567", true},
        {"016-1234-5678", true},
        {"017-123-4567", true},
        {"018-1234-5678", true},
        {"019-123-4567", true},
        {"0-1-0-1-2-3-4-5-6-7-8", true},  // dashes anywhere
        {"012-1234-5678", false},
        {"013-123-4567", false},
        {"015-123-4567", false},
        {"02-1234-5678", false},
        {"031-123-4567", false},
        {"070-1234-5678", false},
        {"010-123-456", false},
        {"010123456789", false},
        {"+82-10-1234-5678", false},
        {"82-10-1234-5678", false},
        {"010 1234 5678", false},
        {"010-1234-567o", false},
        {"", false},
        {"---", false},
        {"1012345678", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsMobileNumber(c.number), c.mobile) << c.number;
}

TEST(SmsSummary, ListsOverLongMessagesOtherNumbersAndRepeatsByLine) {
    const std::string file = Recipient("010-1234-5678", K("안녕하세요")) +  // 1
                             Recipient("02-123-4567", MessageOf(91)) +      // 2: not mobile, long
                             Recipient("01012345678", MessageOf(2001)) +    // 3: repeats 1, over-long
                             Recipient("011-123-4567", "a") +               // 4
                             Recipient("010123000", "b") +                  // 5: too short, still sent
                             Recipient("011-1234-567", MessageOf(2000)) +   // 6: repeats 4 (same digits)
                             Recipient("010-1234-5678", "c");               // 7: repeats 1 again
    const SmsSummary s = SummarizeSmsFile(file);
    EXPECT_EQ(s.recipients, 7u);
    EXPECT_EQ(s.shortMessages, 4u);
    EXPECT_EQ(s.longMessages, 3u);
    EXPECT_EQ(s.overLong, (std::vector<std::size_t>{3}));
    EXPECT_EQ(s.notMobile, (std::vector<NumberOnLine>{{2, "02-123-4567"}, {5, "010123000"}}));
    EXPECT_EQ(s.repeated,
              (std::vector<RepeatedNumber>{{"010-1234-5678", {1, 3, 7}}, {"011-123-4567", {4, 6}}}));

    EXPECT_EQ(SummaryLines(s),
              (std::vector<std::string>{
                  "받는 사람 7명 (단문 4건, 장문 3건)",
                  "2,000바이트를 넘어 잘리는 문자: 3행",
                  "휴대폰 번호가 아닌 번호: 2행 02-123-4567, 5행 010123000",
                  "두 번 이상 나오는 번호: 010-1234-5678 (1행, 3행, 7행), 011-123-4567 (4행, 6행)",
              }));
    EXPECT_EQ(SummaryCountsLine(s), "받는 사람 7명: 단문 4건, 장문 3건");
    EXPECT_EQ(SummaryAttentionLine(s), "확인: 잘림 1건, 휴대폰 아님 2건, 중복 2건");
    EXPECT_EQ(msg::ConfirmSummary(s),
              (MessageBox{"문자 발송 확인", "7명에게 보냅니다 (단문 4건, 장문 3건). 보내시겠습니까?",
                          MsgIcon::Question, MsgButtons::YesNo}));
}

TEST(SmsSummary, OnlyLinesOfThreePiecesCountButEveryLineIsNumbered) {
    // A file the check finds unfit is never sent from the page, but what it counts stays
    // true to the lines: a line of another shape is no recipient and keeps its number.
    const std::string file = Recipient("010-1234-5678", "a") + "\r\n" + K("이름만") + "\r\n" +
                             Recipient("02-1234-5678", "b") + "a\tb\tc\td\r\n";
    const SmsSummary s = SummarizeSmsFile(file);
    EXPECT_EQ(s.recipients, 2u);
    EXPECT_EQ(s.notMobile, (std::vector<NumberOnLine>{{4, "02-1234-5678"}}));
    EXPECT_TRUE(s.repeated.empty());

    const SmsSummary none = SummarizeSmsFile("");
    EXPECT_EQ(SummaryLines(none), (std::vector<std::string>{
                                      "받는 사람 0명 (단문 0건, 장문 0건)",
                                      "2,000바이트를 넘어 잘리는 문자: 없음",
                                      "휴대폰 번호가 아닌 번호: 없음",
                                      "두 번 이상 나오는 번호: 없음",
                                  }));
    EXPECT_EQ(SummaryAttentionLine(none), "잘림, 번호 문제, 중복 없음");
    EXPECT_FALSE(SummaryNeedsAttention(none));
}

TEST(SmsSummary, LongListsNameTwentyEntriesAndCountTheRest) {
    std::string file;
    for (int i = 0; i < 23; ++i) file += Recipient("02-123-45" + std::to_string(10 + i), "x");
    const SmsSummary s = SummarizeSmsFile(file);
    ASSERT_EQ(s.notMobile.size(), 23u);
    const std::string line = SummaryLines(s)[2];
    EXPECT_NE(line.find("20행 02-123-4529 외 3건"), std::string::npos) << line;
    EXPECT_EQ(line.find("21행"), std::string::npos) << line;
    // A number the file wrote in bytes that are not CP949 is shown, not dropped.
    const SmsSummary odd = SummarizeSmsFile("x\t010\xff\x01\tm\r\n");
    EXPECT_EQ(odd.notMobile.size(), 1u);
    EXPECT_NE(SummaryLines(odd)[2].find("1행 010"), std::string::npos);
}
