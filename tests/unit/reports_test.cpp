// Report files: summary, destination table, names from the directory, the merge into the
// job register, and the job list.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/reports/destination_names.h"
#include "client/reports/job_list.h"
#include "client/reports/report_detail.h"
#include "client/reports/report_fetch.h"
#include "client/reports/report_merge.h"
#include "client/reports/report_text.h"
#include "client/reports/web_session.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::reports;
using orufax::test::K;
using orufax::test::ReadBytes;
using orufax::test::TempDir;
using orufax::test::WriteBytes;

namespace {

// Header with "REFERENCE" at position 1: fax number in 22-37, status 38-41, time 44-54.
const char* kHeader = "REFERENCE            FAX NUMBER      STAT  DATE  TIME   PAGES";

// Builds a whole report text: a junk line, a start line holding SOLVANE, the user file line with
// two trailing blanks, then counts, total, header and table, joined by CRLF. Empty counts or total
// still leave their empty lines in place.
std::string Report(const std::string& userFile, const std::string& counts, const std::string& total,
                   const std::string& table) {
    return "garbage before the start\r\n"
           "     SOLVANE FAX REPORT\r\n"
           "User's Filename: " +
           userFile + "  \r\n" + counts + "\r\n" + total + "\r\n" + kHeader + "\r\n" + table;
}

// Of these six lines, the tests expect only the four ORD rows to be read as destinations; the page
// marker and the short line are not rows.
const std::string kTable =
    "ORD-000001           0212345678      SENT  12/16 10:33  1\r\n"
    "ORD-000002           031 123 4567    BUSY  12/16 10:35  1\r\n"
    "                  - PAGE 2 -                              \r\n"
    "short line SENT\r\n"
    "ORD-000003           01012345678     ERR   12/16 10:40  1\r\n"
    "ORD-000004           0212345679      XXXX  12/16 10:41  1\r\n";

}  // namespace

TEST(ReportText, SummaryTakesTheLastCountsAfterTheStartLine) {
    const std::string counts = "Sent 3,     Cancelled 1";
    // From "Sent 3,     Cancelled 1", sent is what lies between "Sent " and the comma, and
    // cancelled is what follows "Cancelled ".
    auto s = ReadReportSummary(Report("WP_070105143012.xip", counts, "Total 4", ""));
    EXPECT_TRUE(s.started);
    EXPECT_EQ(s.userFile, "WP_070105143012.xip");
    EXPECT_EQ(s.sent, "3");
    EXPECT_EQ(s.cancelled, "1");
    EXPECT_EQ(s.total, "4");

    // Lines before the start line are not honoured; a later counts line wins; a counts
    // line at the very end leaves the total empty.
    s = ReadReportSummary(
        "User's Filename: A.xip\r\nSent 9,     Cancelled 9\r\nTotal 18\r\nREPORT of SOLVANE\r\n"
        "Sent 5,     Cancelled 0\r\nTotal 5\r\nSent  7,     Cancelled 2 ");
    // The user file line here comes before the start line, so it is not read and userFile stays
    // empty.
    EXPECT_EQ(s.userFile, "");
    // The last counts line keeps its extra blanks: "Sent  7," gives " 7" and "Cancelled 2 " gives
    // "2 ". No total line follows it, so total is empty.
    EXPECT_EQ(s.sent, " 7");
    EXPECT_EQ(s.cancelled, "2 ");
    EXPECT_EQ(s.total, "");

    // Only a start line sets started; a user file line alone does not, and neither does empty
    // text.
    EXPECT_FALSE(ReadReportSummary("User's Filename: A.xip\r\n").started);
    EXPECT_FALSE(ReadReportSummary("").started);
}

TEST(ReportText, DestinationsByColumnFromReference) {
    // Columns are placed from where REFERENCE sits in the header. In the first row, the fax-number
    // column holds "0212345678" followed by blanks, which are trimmed off.
    auto d = ReadReportDestinations(Report("x.xip", "", "", kTable));
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].faxNumber, "0212345678");
    EXPECT_EQ(d[0].status, "SENT");
    EXPECT_EQ(d[0].completionTime, "12/16 10:33");
    EXPECT_EQ(d[1].faxNumber, "0311234567");  // spaces removed
    // Status keeps its trailing blank, since "ERR " fills the four-byte status column.
    EXPECT_EQ(d[2].status, "ERR ");

    // A repeated header moves the columns; no header, no table.
    const std::string shifted = std::string("    ") + kHeader + "\r\n" +
                                "    ORD-000009           0299998888      SENT  12/17 09:00  1\r\n";
    // The leading header places kTable's four rows. The indented header then moves every column
    // four bytes right, so the fifth row, indented the same, still reads correctly.
    d = ReadReportDestinations(std::string(kHeader) + "\r\n" + kTable + shifted);
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[4].faxNumber, "0299998888");
    EXPECT_EQ(d[4].completionTime, "12/17 09:00");
    // Rows with no header before them are not read at all.
    EXPECT_TRUE(ReadReportDestinations(kTable).empty());
}

TEST(ReportText, StatusTextsAndFaxNumbers) {
    // Each four-letter code maps to a fixed text. An unknown code such as "XXXX", or "ERR" without
    // its trailing blank, comes back unchanged.
    const std::pair<const char*, const char*> status[] = {
        {"SENT", "성공"},     {"INPR", "전송중"},   {"PEND", "대기중"},   {"BUSY", "통화중"},
        {"CANC", "취소"},     {"ICPT", "라인에러"}, {"INVD", "번호오류"}, {"NOFX", "팩스아님"},
        {"PVOC", "팩스아님"}, {"ERR ", "라인오류"}, {"TFDD", "번호짧음"}, {"EXP ", "시간초과"},
        {"BLOC", "수신거부"}, {"NOAN", "응답없음"}, {"XXXX", "XXXX"},     {"ERR", "ERR"},
    };
    for (const auto& [code, text] : status) EXPECT_EQ(StatusText(code), K(text)) << code;

    // After the area code (two digits for 02, else three), the middle part takes four digits when
    // at least eight remain, otherwise three, and the last part takes up to four more. "0101234"
    // gives 010-123-4, and digits past that are dropped.
    const std::pair<const char*, const char*> numbers[] = {
        {"0212345678", "02-1234-5678"},
        {"021234567", "02-123-4567"},
        {"0311234567", "031-123-4567"},
        {"03112345678", "031-1234-5678"},
        {"", "--"},
        {"02", "02--"},
        {"0101234", "010-123-4"},
        {"021234567890", "02-1234-5678"},
        {"12345", "123-45-"},
    };
    for (const auto& [digits, shown] : numbers) EXPECT_EQ(FormatFaxNumber(digits), shown) << digits;
}

TEST(DestinationNames, FirstLineInFileOrderThatContainsBarAndNumber) {
    // File order, not sorted order; "|" + number anywhere, removed everywhere; a lone lead
    // byte before the bar does not hide it.
    const std::string dir = K("상회|02123456789\r\n가게|0212345678\r\n") + "\xB0|0311234567\r\n" +
                            K("둘|0511111111|0511111111\r\n");
    // Matching is by substring, so the first line's "|02123456789" contains "|0212345678". That
    // line wins in file order, and cutting the key out leaves its name plus the leftover 9. The
    // fourth line holds its key twice, and both copies go. An unknown number gets an empty name,
    // and a repeated number gets the same name again.
    auto names =
        LookupDestinationNames(dir, {"0212345678", "0311234567", "0511111111", "0999", "0212345678"});
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], K("상회9"));
    // The lone lead byte does not join with the bar after it, so "|0311234567" is still found.
    EXPECT_EQ(names[1], "\xB0");
    EXPECT_EQ(names[2], K("둘"));
    EXPECT_EQ(names[3], "");
    EXPECT_EQ(names[4], K("상회9"));
    // An empty directory gives an empty name for every number.
    EXPECT_EQ(LookupDestinationNames("", {"1"}), std::vector<std::string>{""});
    // An empty number matches the first line with any bar. Cutting "|" out of "a|1" leaves "a1".
    EXPECT_EQ(LookupDestinationNames("a|1\r\nb|\r\n", {""}), std::vector<std::string>{"a1"});
}

TEST(ReportDetail, RowsFilteredByViewAndNamed) {
    TempDir dir;
    // ReportDetailView reads Report/<job>.txt under the folder it is given, and names from
    // Report/DestInfo.ini.
    WriteBytes(dir / "Report/12345678.txt", Report("WP_1.xip", "", "", kTable));
    WriteBytes(dir / "Report/DestInfo.ini", K("가게|0212345678\r\n") + "\r\n");
    // All keeps every destination row, numbered from 1. Fax numbers come formatted, status as
    // text, and names from the directory.
    auto all = ReportDetailView(dir.path(), "12345678", DetailView::All);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].number, "1");
    EXPECT_EQ(all[0].name, K("가게"));
    EXPECT_EQ(all[0].faxNumber, "02-1234-5678");
    EXPECT_EQ(all[0].completionTime, "12/16 10:33");
    EXPECT_EQ(all[0].status, K("성공"));
    EXPECT_FALSE(all[0].failed);
    EXPECT_EQ(all[1].faxNumber, "031-123-4567");
    EXPECT_EQ(all[2].status, K("라인오류"));
    EXPECT_EQ(all[3].status, "XXXX");
    EXPECT_TRUE(all[3].failed);

    // BUSY, ERR and XXXX all count as failed here, giving three rows; only the SENT row is
    // delivered.
    auto failed = ReportDetailView(dir.path(), "12345678", DetailView::Failed);
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[0].number, "1");  // numbered without gaps
    EXPECT_EQ(failed[2].number, "3");
    EXPECT_EQ(ReportDetailView(dir.path(), "12345678", DetailView::Delivered).size(), 1u);
    // A job with no report file gives no rows, not an error.
    EXPECT_TRUE(ReportDetailView(dir.path(), "99999999", DetailView::All).empty());
}

namespace {

// Each call writes the given register and report into a fresh folder, merges under `job` with
// ReportAdd, and returns the register bytes. Every case therefore starts from exactly the register
// text given.
std::string Merge(const std::string& registerText, const std::string& report,
                  const std::string& job = "12345678") {
    TempDir dir;
    const auto reg = dir / "Report/RPT_DEMO.ini";
    WriteBytes(reg, registerText);
    WriteBytes(dir / "Report/r.txt", report);
    ReportAdd(reg, dir / "Report/r.txt", job);
    return ReadBytes(reg);
}

const std::string kReport = Report("WP_070105143012.xip", "Sent 3,     Cancelled 1", "Total 4", "");

}  // namespace

TEST(ReportMerge, ReplacesTheSubmissionLineOrAddsOne) {
    // The user file WP_070105143012.xip names the line WP_070105143012.csv. That line becomes job
    // number, its own send time, then total, sent and cancelled from the report (4,3,1), an empty
    // resend field, and the kept type code WP.
    EXPECT_EQ(Merge("WP_070105143012.csv,2007/01/05_14:30,4,0,0,,WP\r\n", kReport),
              "12345678,2007/01/05_14:30,4,3,1,,WP\r\n");
    // The send time stays from the replaced line.
    EXPECT_EQ(
        Merge("11111111,2007/01/01_09:00,1,1,0,,JS\r\nWP_070105143012.csv,2007/01/05_14:31,4,0,0,,WP\r\n",
              kReport),
        "11111111,2007/01/01_09:00,1,1,0,,JS\r\n12345678,2007/01/05_14:31,4,3,1,,WP\r\n");
    // With no matching line a new one is added. Its send time comes from the name's digits
    // (070105143012 gives 2007/01/05_14:30), and its type code from the prefix WP.
    EXPECT_EQ(Merge("", kReport), "12345678,2007/01/05_14:30,4,3,1,,WP\r\n");
    // Any ".tif" line keeps unknown jobs out.
    EXPECT_EQ(Merge("A.tif,2007/01/01_00:00,1,0,0,,NO\r\n", kReport), "A.tif,2007/01/01_00:00,1,0,0,,NO\r\n");
}

TEST(ReportMerge, ReportsThatChangeNothing) {
    const std::string reg = "WP_070105143012.csv,2007/01/05_14:30,4,0,0,,WP\r\n";
    EXPECT_EQ(Merge(reg, Report("WP_070105143012.csv", "Sent 3,     Cancelled 1", "Total 4", "")),
              reg);  // no .xip
    // Without a start line the report is not read, so nothing merges.
    EXPECT_EQ(Merge(reg, "User's Filename: WP_070105143012.xip\r\nSent 3,     Cancelled 1\r\nTotal 4\r\n"),
              reg);
    // No counts line: empty counts.
    EXPECT_EQ(Merge(reg, "SOLVANE REPORT\r\nUser's Filename: WP_070105143012.xip\r\n"),
              "12345678,2007/01/05_14:30,,,,,WP\r\n");

    // A merged register merged again with the same report stays byte for byte, even when
    // it was not in this program's form (no final line break).
    const std::string merged = "12345678,2007/01/05_14:30,4,3,1,,WP";
    EXPECT_EQ(Merge(merged, kReport), merged);
}

// The counts go into the register as numbers: whatever else a counts or total line holds
// cannot move the register's fields; a count that is not a number merges as empty, as a
// missing counts line does.
TEST(ReportMerge, CountsAreTakenAsDigitsOnly) {
    const std::string reg = "WP_070105143012.csv,2007/01/05_14:30,4,0,0,,WP\r\n";
    // A count is taken only when it is made of digits, with blanks around it trimmed. " 7" merges
    // as 7, while "1,2", "\"3\"", "three", "-1" and "4 pages" merge empty. "Total\t9 " leaves the
    // total empty, while "Total  4" gives 4.
    const struct {
        const char* what;
        std::string counts, total;
        std::string want;
    } cases[] = {
        {"plain", "Sent 3,     Cancelled 1", "Total 4", "12345678,2007/01/05_14:30,4,3,1,,WP\r\n"},
        {"fields hidden in the total", "Sent 3,     Cancelled 1", "Total 3,,,,,JH,x,y",
         "12345678,2007/01/05_14:30,,3,1,,WP\r\n"},
        {"blanks around the counts", "Sent  7,     Cancelled 2 ", "Total\t9 ",
         "12345678,2007/01/05_14:30,,7,2,,WP\r\n"},
        {"total with its blank", "Sent 3,     Cancelled 1", "Total  4",
         "12345678,2007/01/05_14:30,4,3,1,,WP\r\n"},
        {"a second comma", "Sent 3,     Cancelled 1,2", "Total 4", "12345678,2007/01/05_14:30,4,3,,,WP\r\n"},
        {"words and signs", "Sent three,     Cancelled -1", "Total 4 pages",
         "12345678,2007/01/05_14:30,,,,,WP\r\n"},
        {"a quote", "Sent \"3\",     Cancelled 1", "Total 4", "12345678,2007/01/05_14:30,4,,1,,WP\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Merge(reg, Report("WP_070105143012.xip", c.counts, c.total, "")), c.want) << c.what;
}

// A merged line passes the check every register line passes; a report whose line would
// not (its job number, its type code or the send time it keeps would split apart) leaves
// the register as it was.
TEST(ReportMerge, ALineThatWouldSplitApartIsNotMerged) {
    const std::string reg = "WP_070105143012.csv,2007/01/05_14:30,4,0,0,,WP\r\n";
    // A job number holding a blank and comma, or a quote, could not stay one register field, so
    // the merge is dropped and the register stays unchanged.
    EXPECT_EQ(Merge(reg, kReport, "12 4,678"), reg);
    EXPECT_EQ(Merge(reg, kReport, "1234\"678"), reg);
    // A comma or blank in the user file name would carry into the new line's fields, so nothing is
    // added, even to an empty register.
    EXPECT_EQ(Merge("", Report("W,_070105143012.xip", "Sent 3,     Cancelled 1", "Total 4", "")), "");
    EXPECT_EQ(Merge("", Report("W P_070105143012.xip", "Sent 3,     Cancelled 1", "Total 4", "")), "");
    // A send time that a quoted field of a hand-edited register holds with a blank.
    const std::string quoted = "WP_070105143012.csv,\"2007/01/05 14:30\",4,0,0,,WP\r\n";
    // The send time is kept from the replaced line. Here that time is quoted and holds a blank, so
    // the merged line would fail the register check and the line stays as it was.
    EXPECT_EQ(Merge(quoted, kReport), quoted);
}

TEST(ReportMerge, ChangedCountsReplaceTheEarlierMergeButNeverAResendLine) {
    const std::string reg =
        "12345678,2007/01/05_14:30,4,2,0,,WP\r\n23456789,2007/01/06_10:00,1,0,0,12345678\r\n";
    // Job 12345678 was already merged with sent 2. The new counts replace that line in place, and
    // the resend line after it is untouched.
    EXPECT_EQ(Merge(reg, kReport),
              "12345678,2007/01/05_14:30,4,3,1,,WP\r\n23456789,2007/01/06_10:00,1,0,0,12345678\r\n");
    // The resend line of job 23456789 keeps its counts when 23456789's own report arrives.
    const std::string resendReport = Report("WP_070106100000.xip", "Sent 1,     Cancelled 0", "Total 1", "");
    // Merging as 23456789 leaves alone the resend line with that job number (it names 12345678 in
    // its sixth field and has no type). A new line is appended instead, its send time taken from
    // WP_070106100000.
    EXPECT_EQ(Merge(reg, resendReport, "23456789"),
              "12345678,2007/01/05_14:30,4,2,0,,WP\r\n23456789,2007/01/06_10:00,1,0,0,12345678\r\n"
              "23456789,2007/01/06_10:00,1,1,0,,WP\r\n");
}

TEST(JobList, RowsLastFirstWithFiltersAndNames) {
    const std::string reg =
        "12345678,2007/01/05_14:30,3,2,1,,WP\r\n"
        "12345679,2007/01/05_16:00,1,0,1,12345678\r\n"
        "short\r\n"
        "JS_070206090000.csv,2007/02/06_09:00,2,0,0,,JS\r\n"
        "WP_070105150011.csv,2007/01/05_15:00,4,0,0,,WP\r\n"
        "NO_070105150011.csv,2007/01/05_15:00,4,0,0,,NO\r\n";
    // Rows come last register line first. The second argument filters by send-time prefix and the
    // third by type code, where empty means all. "short" and the February JS line drop out,
    // leaving four rows.
    auto rows = JobListRows(reg, "2007/01", "");
    ASSERT_EQ(rows.size(), 4u);
    // cells[6] is the type. A known code such as WP shows its name, an unknown code such as NO
    // shows as it stands, and a resend line with no type stays empty.
    EXPECT_EQ(rows[0].cells[6], "NO");
    // A line still named by its submission file shows a status text in cells[0] and keeps the file
    // name in cells[7]. cells[1] has the underscore turned into a blank.
    EXPECT_EQ(rows[1].cells[0], K("전송중"));
    EXPECT_EQ(rows[1].cells[1], "2007/01/05 15:00");
    EXPECT_EQ(rows[1].cells[2], "4");
    EXPECT_EQ(rows[1].cells[6], K("판매원표"));
    EXPECT_EQ(rows[1].cells[7], "WP_070105150011.csv");
    EXPECT_EQ(rows[2].cells[0], "12345679");
    EXPECT_EQ(rows[2].cells[5], "12345678");
    EXPECT_EQ(rows[2].cells[6], "");
    // A line naming another job in its sixth field is a resend, and that job shows in cells[5].
    EXPECT_TRUE(rows[2].resend);
    EXPECT_EQ(rows[3].cells[0], "12345678");
    EXPECT_FALSE(rows[3].resend);

    // For that day with type WP, only the merged 12345678 and the unmerged WP line remain; the
    // resend has no type, and NO is another code.
    EXPECT_EQ(JobListRows(reg, "2007/01/05", "WP").size(), 2u);
    EXPECT_EQ(JobListRows(reg, "2007/01/06", "").size(), 0u);
    EXPECT_EQ(JobListRows(reg, "2007/01", "JS").size(), 0u);
    EXPECT_EQ(JobListRows(reg, "2007/02", "JS").size(), 1u);
    EXPECT_EQ(TypeFilterCode(JobTypeFilter::Settlement), "JS");
    for (auto [code, name] : {std::pair{"JH", "종합계산서"},
                              {"CH", "출하실적"},
                              {"GJ", "개인정산서"},
                              {"CJ", "출하장려금"},
                              {"BG", "부가세자료"},
                              {"GR", "거래명세서"},
                              {"GS", "기간거래실적"},
                              {"JS", "정산서"}})
        EXPECT_EQ(TypeCodeName(code), K(name));
}

TEST(WebSession, AddressesAsTheServiceReadsThem) {
    EXPECT_EQ(LoginUrl("fax.example", "kr/demo", "pw&1"),
              "http://fax.example/xgi-bin/lumofax/login?success=./&failure=./"
              "&domain=domain=fax.example&User=kr/demo&Password=pw&1");
    // The live report address carries the account as uan and the job as jobno.
    EXPECT_EQ(LiveReportUrl("h", "1234", "12345678"),
              "http://h/xgi-bin/lumofax/user_report?notest=unit&rpt_type=DETAIL&uan=1234&jobno=12345678");
    // The resend address ends with a fixed button text, then the job number.
    EXPECT_EQ(ResendUrl("h", "12345678"),
              "http://h/xgi-bin/lumofax/optional_action?serviceclass=express&timezone=GMT"
              "&task=resubmit&submit1=" +
                  K("재전송") + "&jobno=12345678");
}

TEST(WebSession, LoginAccountAndLiveJobNumber) {
    // Login needs an upper-case "UID=" cookie. A lower-case "uid=" is not accepted, and no cookies
    // means not logged in.
    EXPECT_TRUE(IsLoggedIn({"SID=ab12; path=/", "UID=KR/demo; path=/"}));
    EXPECT_FALSE(IsLoggedIn({"SID=ab12", "uid=demo"}));
    EXPECT_FALSE(IsLoggedIn({"uid=kr/demo"}));
    EXPECT_FALSE(IsLoggedIn({}));
    // AccountNumber keeps the digits found in the cookie lines, so "SID=ab12; path=/x9" gives 1, 2
    // and 9, which is "129".
    EXPECT_EQ(AccountNumber({"SID=ab12; path=/x9", "x"}), "129");
    EXPECT_EQ(AccountNumber({}), "");

    // The base is the submission name with .csv swapped for .xip and a dot added. In the listing,
    // the job number follows that base.
    EXPECT_EQ(LiveReportBase("WP_070105143012.csv"), "WP_070105143012.xip.");
    // LiveJobNumber returns what follows the base in the listed names.
    EXPECT_EQ(LiveJobNumber({"WP_070105143012.xip.12345678"}, "WP_070105143012.xip."), "12345678");
    EXPECT_EQ(LiveJobNumber({}, "WP_070105143012.xip."), "");
    // Two names give both numbers on two lines: the caller refuses such a "number".
    EXPECT_EQ(LiveJobNumber({"B.xip.1", "B.xip.2"}, "B.xip."), "1\r\n2");
}

TEST(WebSession, ResendAnswers) {
    auto a = ReadResendAnswer(
        "<html>\r\n   Job 12345679: 2 failed destination(s) of job 12345678 resubmitted as job 12345679.  "
        "\r\n</html>");
    EXPECT_EQ(a.newJob, "12345679");  // characters 5 to 12 of the trimmed line
    EXPECT_EQ(a.outcome, ResendAnswer::Outcome::None);
    // When both messages appear, the later one decides: "already resent" then "Generation Limit"
    // gives Limit, and the reverse order gives Already.
    EXPECT_EQ(ReadResendAnswer("You have already resent\nGeneration Limit\n").outcome,
              ResendAnswer::Outcome::Limit);
    EXPECT_EQ(ReadResendAnswer("Generation Limit\nYou have already resent\n").outcome,
              ResendAnswer::Outcome::Already);
    // A seven-digit number still comes back, without the blank after it. JudgeResend rejects it
    // later.
    EXPECT_EQ(ReadResendAnswer("Job 1234567 resubmitted as job 1").newJob, "1234567");
    // With two resubmission lines, the last one gives the number.
    EXPECT_EQ(ReadResendAnswer("Job 11111111 resubmitted as job 1\nJob 22222222 resubmitted as job 2").newJob,
              "22222222");
    EXPECT_EQ(ReadResendAnswer("").newJob, "");
}

TEST(WebSession, ResendMenuUntilFiveDaysAfterTheSendDate) {
    using namespace std::chrono;
    // The arguments are the failed count, the send time and now. The menu shows while the count is
    // positive and now is at most five days after midnight of the send date, not the send time;
    // one second later it is gone.
    const local_seconds d{local_days{2007y / 1 / 5}};
    EXPECT_TRUE(ResendMenuOffered("2", "2007/01/05 14:30", d + days{5}));
    EXPECT_FALSE(ResendMenuOffered("2", "2007/01/05 14:30", d + days{5} + seconds{1}));
    EXPECT_TRUE(ResendMenuOffered("2", "2007/01/05 14:30", d));
    EXPECT_FALSE(ResendMenuOffered("0", "2007/01/05 14:30", d));
    // The count must be a plain positive integer that fits. Empty text, letters, fractions, signs
    // and an eleven-digit number all hide the menu.
    for (const char* bad : {"", "x", "1.5", "-1", "99999999999"})
        EXPECT_FALSE(ResendMenuOffered(bad, "2007/01/05", d)) << bad;
    // A month past 12, a day the month lacks, dashes, and unpadded parts with a partial time all
    // hide the menu.
    for (const char* bad : {"", "2007/13/05", "2007-01-05", "2007/1/5 14", "2007/02/30"})
        EXPECT_FALSE(ResendMenuOffered("1", bad, d)) << bad;
    // Seconds are dropped, not rounded: 14:03:59 gives 14:03.
    EXPECT_EQ(SendTimeText(d + hours{14} + minutes{3} + seconds{59}), "2007/01/05_14:03");
}

namespace {

// A mailbox in memory: files by name, with the listing lines that name them.
struct FakeMailbox : ReportMailbox {
    struct File {
        std::string line;
        std::string bytes;
        std::chrono::year_month_day date;
        // A set listedSize lets a file claim more bytes than it holds, so its download comes out
        // short.
        std::optional<std::uint64_t> listedSize;  // default: the real size
    };
    std::vector<File> files;
    // Every mailbox call is logged in order, so a test can check which files were fetched and
    // deleted.
    std::vector<std::string> calls;
    bool failConnect = false, failList = false;
    std::string failRetrieveOf;
    // onDelete runs before a delete is logged, so a test can inspect the register at that moment.
    std::function<void(const std::string&)> onDelete;

    void Connect() override {
        calls.push_back("connect");
        if (failConnect) throw std::runtime_error("login refused");
    }
    std::vector<MailboxListing> List() override {
        calls.push_back("list");
        if (failList) throw std::runtime_error("list failed");
        std::vector<MailboxListing> out;
        for (const auto& f : files)
            out.push_back({f.line, f.listedSize ? f.listedSize : f.bytes.size(), f.date});
        return out;
    }
    void Retrieve(const std::string& name, const std::filesystem::path& local) override {
        calls.push_back("retr " + name);
        if (name == failRetrieveOf) throw std::runtime_error("dropped");
        for (const auto& f : files)
            if (f.line.find(name) != std::string::npos) return WriteBytes(local, f.bytes);
        throw std::runtime_error("550 no such file");
    }
    void Delete(const std::string& name) override {
        if (onDelete) onDelete(name);
        calls.push_back("dele " + name);
    }
    void Disconnect() override { calls.push_back("quit"); }
};

// The report's total is sent plus cancelled, and its table is kTable.
std::string ReportFor(const std::string& file, int sent, int cancelled) {
    return Report(file, "Sent " + std::to_string(sent) + ",     Cancelled " + std::to_string(cancelled),
                  "Total " + std::to_string(sent + cancelled), kTable);
}

}  // namespace

TEST(ReportFetch, ListingNames) {
    // The job number is what lies between "J" and the next dot, and the file name is what follows
    // that dot.
    const std::string unix = "-rw-r--r--   1 kr/demo  fax   1234 Dec 16 10:33 J12345678.mbx0000042";
    EXPECT_EQ(MailboxJobNumber(unix), "12345678");
    EXPECT_EQ(MailboxFileName(unix), "mbx0000042");
    EXPECT_EQ(MailboxJobNumber("abcdefghij"), "abcdefgh");  // no "J": the first 8
    // With no dot, the file name is the first ten characters.
    EXPECT_EQ(MailboxFileName("abcdefghijk"), "abcdefghij");
    EXPECT_EQ(MailboxJobNumber("xJ12"), "12");
    using namespace std::chrono;
    // Days count by calendar date, so a month end is no gap: the last day of February to 1 March
    // is one day.
    EXPECT_EQ(AgeInDays(2026y / 12 / 6, 2026y / 12 / 16), 10);
    EXPECT_EQ(AgeInDays(2026y / 2 / 28, 2026y / 3 / 1), 1);
}

TEST(ReportFetch, DownloadsMergesAndDeletesOldReportsAfterTheRegisterHoldsThem) {
    using namespace std::chrono;
    TempDir dir;
    const auto reg = dir / "Report/RPT_DEMO.ini";
    // Two unmerged submission lines wait for their reports.
    WriteBytes(reg,
               "WP_261201100000.csv,2026/12/01_10:00,4,0,0,,WP\r\nWP_261215100000.csv,2026/12/"
               "15_10:00,2,0,0,,WP\r\n");
    FakeMailbox box;
    const year_month_day today = 2026y / 12 / 16;
    // Entry 1 is ten days old and merges, then is deleted; entry 2, nine days old, merges but
    // stays. Entry 3's job number holds folder parts and is refused. Entry 4 lists 999 bytes but
    // holds five.
    box.files = {
        {"-rw-r--r-- 1 u g 1 Dec 06 10:00 J11111111.mbx0000001",
         ReportFor("WP_261201100000.xip", 3, 1),
         2026y / 12 / 6,
         {}},
        {"-rw-r--r-- 1 u g 1 Dec 07 10:00 J22222222.mbx0000002",
         ReportFor("WP_261215100000.xip", 2, 0),
         2026y / 12 / 7,
         {}},
        {"-rw-r--r-- 1 u g 1 Dec 15 10:00 J../../x.mbx0000003", "evil", 2026y / 12 / 15, {}},
        {"-rw-r--r-- 1 u g 1 Dec 15 10:00 J33333333.mbx0000004", "short", 2026y / 12 / 15, 999},
    };
    // The register already holds the merge when the old mailbox file goes.
    box.onDelete = [&](const std::string& name) {
        EXPECT_EQ(name, "mbx0000001");
        EXPECT_NE(ReadBytes(reg).find("11111111,2026/12/01_10:00,4,3,1,,WP"), std::string::npos);
    };
    std::vector<std::string> texts;
    // -2 shows whether progressMaximum was ever called.
    long maximum = -2;
    FetchHooks hooks;
    hooks.status = [&](const std::string& t) { texts.push_back(t); };
    hooks.progressMaximum = [&](long m) { maximum = m; };
    auto out = ReportUpdate(box, dir.path(), reg, today, hooks);

    EXPECT_TRUE(out.failure.empty()) << out.failure;
    // The maximum is one less than the four listed entries, while the status texts count them 1 to
    // 4.
    EXPECT_EQ(maximum, 3);
    EXPECT_EQ(texts, (std::vector<std::string>{"서버에 접속중입니다.", "리포트를 목록을 가져오는 중입니다.",
                                               "리포트(1/4)를 받고 있습니다.", "리포트(2/4)를 받고 있습니다.",
                                               "리포트(3/4)를 받고 있습니다.", "리포트(4/4)를 받고 있습니다.",
                                               "리포트 받기를 모두 완료하였습니다."}));
    // The refused mbx0000003 is never retrieved, and only mbx0000001 is deleted. mbx0000004 is
    // fetched twice because its bytes never reach the listed 999. quit comes last.
    EXPECT_EQ(box.calls,
              (std::vector<std::string>{"connect", "list", "retr mbx0000001", "dele mbx0000001",
                                        "retr mbx0000002", "retr mbx0000004", "retr mbx0000004", "quit"}));
    // The refused entry is the one whose job number holds folder parts.
    EXPECT_EQ(out.refused.size(), 1u);
    EXPECT_EQ(ReadBytes(reg),
              "11111111,2026/12/01_10:00,4,3,1,,WP\r\n22222222,2026/12/15_10:00,2,2,0,,WP\r\n");
    // No file was written outside the Report folder for the refused entry.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
    EXPECT_EQ(ReadBytes(dir / "Report/33333333.txt"), "short");  // kept as downloaded, not merged

    // A second run finds the complete reports by their size: merged again, nothing changes.
    box.calls.clear();
    box.onDelete = nullptr;
    // With the deleted file gone, the remaining complete report is found already stored at its
    // listed size and is not fetched again; only the short one is.
    box.files.erase(box.files.begin());
    out = ReportUpdate(box, dir.path(), reg, today);
    EXPECT_EQ(box.calls,
              (std::vector<std::string>{"connect", "list", "retr mbx0000004", "retr mbx0000004", "quit"}));
    EXPECT_EQ(ReadBytes(reg),
              "11111111,2026/12/01_10:00,4,3,1,,WP\r\n22222222,2026/12/15_10:00,2,2,0,,WP\r\n");
}

// A job number from the listing that the register could not hold as one field: its
// report is neither stored nor merged, and the entries after it are handled as usual.
TEST(ReportFetch, AJobNumberThatWouldSplitARegisterLineIsRefused) {
    using namespace std::chrono;
    const year_month_day today = 2026y / 12 / 16;
    // Each job number holds a blank, comma, quote or tab, any of which would break a register
    // line.
    for (const char* line :
         {"J12 4,678.mbx0000001", "J12,45678.mbx0000001", "J1234\"678.mbx0000001", "J1234\t678.mbx0000001"}) {
        SCOPED_TRACE(line);
        TempDir dir;
        const auto reg = dir / "Report/RPT_DEMO.ini";
        WriteBytes(reg, "WP_261215100000.csv,2026/12/15_10:00,2,0,0,,WP\r\n");
        FakeMailbox box;
        box.files = {{line, ReportFor("WP_261201100000.xip", 3, 1), 2026y / 12 / 15, {}},
                     {"J22222222.mbx0000002", ReportFor("WP_261215100000.xip", 2, 0), 2026y / 12 / 15, {}}};
        const auto out = ReportUpdate(box, dir.path(), reg, today);
        EXPECT_TRUE(out.failure.empty()) << out.failure;
        EXPECT_EQ(out.refused, std::vector<std::string>{line});
        // The refused entry is never retrieved, and the one after it is handled normally.
        EXPECT_EQ(box.calls, (std::vector<std::string>{"connect", "list", "retr mbx0000002", "quit"}));
        EXPECT_EQ(ReadBytes(reg), "22222222,2026/12/15_10:00,2,2,0,,WP\r\n");
        // Counting the Report folder shows that no file was written for the refused entry.
        int files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "Report")) ++files;
        EXPECT_EQ(files, 3) << "the register, its lock and 22222222.txt";
    }
}

TEST(JobNumbers, UsableOnlyAsAFileNameAndAsOneRegisterField) {
    // A usable job number is non-empty and holds no blank, comma, quote, tab, DEL, NUL, slash or
    // backslash. It is not "." and has no two dots in a row. Bytes above 127 are allowed.
    const std::pair<std::string, bool> cases[] = {
        {"12345678", true},
        {"A1234567", true},
        {"12 4,678", false},
        {"1234,678", false},
        {"1234\"678", false},
        {" 2345678", false},
        {"1234567 ", false},
        {"123\t5678", false},
        {"123\x7f"
         "5678",
         false},
        {std::string("123\0"
                     "5678",
                     8),
         false},
        {"", false},
        {".", false},
        {"12..5678", false},
        {"../12345", false},
        {"12/45678", false},
        {"12\\45678", false},
        {"\xB4\xEB\xB9\xDA5678", true},  // CP949 bytes are no separators
    };
    for (const auto& [job, usable] : cases) EXPECT_EQ(IsUsableJobNumber(job), usable) << job;
}

TEST(ReportFetch, FailuresAndStopEndTheLoopButKeepWhatWasMerged) {
    using namespace std::chrono;
    const year_month_day today = 2026y / 12 / 16;
    // Five entries for jobs 11111111 to 55555555, each dated today, so none is old enough to be
    // deleted.
    auto mailbox = [&] {
        FakeMailbox box;
        for (int i = 1; i <= 5; ++i) {
            const std::string job = std::string(8, static_cast<char>('0' + i));
            box.files.push_back({"J" + job + ".mbx000000" + std::to_string(i),
                                 ReportFor("WP_26121510000" + std::to_string(i) + ".xip", 1, 0),
                                 today,
                                 {}});
        }
        return box;
    };
    {
        TempDir dir;
        auto box = mailbox();
        // When the connection is refused, the fetch gives up before the register is opened.
        box.failConnect = true;
        std::vector<std::string> texts;
        FetchHooks hooks;
        hooks.status = [&](const std::string& t) { texts.push_back(t); };
        auto out = ReportUpdate(box, dir.path(), dir / "Report/RPT.ini", today, hooks);
        EXPECT_FALSE(out.connected);
        EXPECT_EQ(texts.back(), "서버에 접속하지 못하였습니다.");
        EXPECT_FALSE(std::filesystem::exists(dir / "Report/RPT.ini"));  // the register is not touched
    }
    {
        TempDir dir;
        auto box = mailbox();
        // Entry 3's download fails. The first two merges stay, the error text becomes failure, and
        // the mailbox is still closed.
        box.failRetrieveOf = "mbx0000003";
        auto out = ReportUpdate(box, dir.path(), dir / "Report/RPT.ini", today);
        EXPECT_EQ(out.failure, "dropped");
        EXPECT_EQ(out.merged, (std::vector<std::string>{"11111111", "22222222"}));
        EXPECT_EQ(box.calls.back(), "quit");
        EXPECT_EQ(ReadBytes(dir / "Report/RPT.ini"),
                  "11111111,2026/12/15_10:00,1,1,0,,WP\r\n22222222,2026/12/15_10:00,1,1,0,,WP\r\n");
    }
    {
        TempDir dir;
        auto box = mailbox();
        int asked = 0;
        FetchHooks hooks;
        hooks.stopRequested = [&] { return ++asked == 3; };  // the close comes while entry 2 is handled
        // The merge of the entry being handled when the stop came still completes, and entry 3's
        // report is never stored.
        auto out = ReportUpdate(box, dir.path(), dir / "Report/RPT.ini", today, hooks);
        EXPECT_TRUE(out.stopped);
        EXPECT_EQ(out.merged.size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(dir / "Report/33333333.txt"));
    }
}

// The one-pass look-up against the rule read plainly, on directories made to trip it:
// numbers that are prefixes of others, several bars a line, any line ends, lone lead
// bytes, numbers at the very end of the text.
TEST(DestinationNames, AgreesWithThePlainRule) {
    // The rule read plainly: the first line containing "|" + n wins, every copy of that key is cut
    // out, and the text between the copies is joined.
    auto plain = [](const std::string& dir, const std::string& n) -> std::string {
        for (const auto& l : SplitLines(dir)) {
            const std::string key = "|" + n;
            if (l.find(key) == std::string::npos) continue;
            std::string out;
            std::size_t at = 0;
            for (std::size_t hit; (hit = l.find(key, at)) != std::string::npos; at = hit + key.size())
                out += l.substr(at, hit - at);
            return out + l.substr(at);
        }
        return "";
    };
    // Fixed seeds give the same inputs on every run, so a failure can be reproduced.
    std::mt19937 random(11);
    // The pieces include lone bars, digit runs that are prefixes of the long number, a lone lead
    // byte, and each kind of line end.
    const char* pieces[] = {"|",  "0", "02", "1",   "\xB0",        "\r\n", "\n",
                            "\r", " ", "a",  "|02", "|0212345678", "9"};
    for (int round = 0; round < 400; ++round) {
        std::string dir;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) dir += pieces[random() % std::size(pieces)];
        std::vector<std::string> numbers;
        for (int i = 0; i < 6; ++i) {
            std::string n;
            const int len = static_cast<int>(random() % 12);
            // Numbers are built from a few digits, the lead byte and a blank, up to eleven bytes
            // long, and may be empty.
            for (int k = 0; k < len; ++k) n += "0129\xB0 "[random() % 6];
            numbers.push_back(n);
        }
        numbers.push_back("0212345678");
        const auto got = LookupDestinationNames(dir, numbers);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            ASSERT_EQ(got[i], plain(dir, numbers[i]))
                << "number \"" << numbers[i] << "\" in \"" << dir << "\"";
    }
}

// The same with a day's worth of numbers at once, of every length from one byte to past
// sixteen, sharing prefixes and repeated, against a directory that names some of them.
TEST(DestinationNames, ManyNumbersOfMixedLengthsAgreeWithThePlainRule) {
    // Same rule as above, but over lines already split, since these directories are built line by
    // line.
    auto plain = [](const std::vector<std::string>& lines, const std::string& n) -> std::string {
        const std::string key = "|" + n;
        for (const auto& l : lines) {
            if (l.find(key) == std::string::npos) continue;
            std::string out;
            std::size_t at = 0;
            for (std::size_t hit; (hit = l.find(key, at)) != std::string::npos; at = hit + key.size())
                out += l.substr(at, hit - at);
            return out + l.substr(at);
        }
        return "";
    };
    std::mt19937 random(23);
    // Each number starts with 0 and uses only 0 to 2 after it, so many numbers share prefixes.
    auto digits = [&](std::size_t len) {
        std::string n = "0";
        while (n.size() < len)
            n += static_cast<char>('0' + random() % 3);  // few digits: many shared prefixes
        return n.substr(0, len);
    };
    // Short directories, and long ones searched as two halves at once, in which half the
    // numbers are only named in the second half and the rest mostly in both.
    for (const auto& [rounds, lineCount] : {std::pair{20, 400}, std::pair{3, 14000}}) {
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::string> numbers;
            for (int i = 0; i < 300; ++i) {
                const std::size_t len = 1 + random() % 20;
                // About one number in five repeats an earlier one.
                numbers.push_back(i > 0 && random() % 5 == 0 ? numbers[random() % numbers.size()]
                                                             : digits(len));
            }
            std::vector<std::string> lines;
            std::string dir;
            for (int i = 0; i < lineCount; ++i) {
                // In the long directories, the first half of the lines names only the first 150
                // numbers, so the other 150 appear only in the second half.
                const std::size_t pool =
                    lineCount > 400 && i < lineCount / 2 ? numbers.size() / 2 : numbers.size();
                // Each line opens with two high bytes and its index, so no two lines are the same.
                std::string l = "\xB4\xEB" + std::to_string(i);
                for (int bars = 1 + static_cast<int>(random() % 2); bars > 0; --bars)
                    l += "|" + (random() % 3 == 0 ? digits(1 + random() % 20) : numbers[random() % pool]);
                if (random() % 4 == 0) l += "x";
                lines.push_back(l);
                // The final line sometimes has no line end, so a number can sit at the very end of
                // the text.
                dir += l + (i + 1 < lineCount || random() % 2 ? "\r\n" : "");
            }
            if (lineCount > 400) ASSERT_GT(dir.size(), 300'000u);
            const auto got = LookupDestinationNames(dir, numbers);
            for (std::size_t i = 0; i < numbers.size(); ++i)
                ASSERT_EQ(got[i], plain(lines, numbers[i]))
                    << lineCount << " lines, round " << round << ", number \"" << numbers[i] << "\"";
        }
    }
}

// A merge and a send in two processes at once: the register keeps every line of both.
TEST(ReportMerge, MergesAndSendsInTwoProcessesLoseNoLine) {
    TempDir dir;
    const auto reg = dir / "Report/RPT_DEMO.ini";
    constexpr int kJobs = 30;
    std::string initial;
    for (int i = 0; i < kJobs; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "WP_0701051430%02d.csv", i);
        initial += std::string(name) + ",2007/01/05_14:30,4,0,0,,WP\r\n";
        WriteBytes(dir / ("Report/r" + std::to_string(i) + ".txt"),
                   Report(std::string(name, 15) + ".xip", "Sent 3,     Cancelled 1", "Total 4", ""));
    }
    // The register starts as the submission lines, sorted and joined as the program writes them.
    WriteBytes(reg, JoinLines(SortedLineList(SplitLines(initial)).Lines()));
    int start[2];
    // Both children block reading this pipe. Once every write end is closed, their reads hit end
    // of file and both start together.
    ASSERT_EQ(::pipe(start), 0);
    // The child runs body and exits with 1 if it threw, else 0. _exit skips the parent's cleanup,
    // which a forked copy must not run.
    auto child = [&](auto body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char c;
            (void)!::read(start[0], &c, 1);
            try {
                body();
            } catch (const std::exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        return pid;
    };
    // One process merges report i under job 30000000+i while the other appends a JS submission
    // line for each i, both through the register file.
    const pid_t merger = child([&] {
        for (int i = 0; i < kJobs; ++i)
            ReportAdd(reg, dir / ("Report/r" + std::to_string(i) + ".txt"), std::to_string(30000000 + i));
    });
    const pid_t sender = child([&] {
        for (int i = 0; i < kJobs; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "JS_0701061430%02d.csv", i);
            AddRegisterLine(reg, SubmissionLine(name, 1));
        }
    });
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : {merger, sender}) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto lines = ReadLineFile(reg);
    int merged = 0, sent = 0;
    for (const auto& l : lines) {
        // A merged line starts with its job number 3000... and carries the counts 4,3,1.
        merged += l.rfind("3000", 0) == 0 && l.find(",4,3,1,,WP") != std::string::npos;
        sent += l.rfind("JS_", 0) == 0;
    }
    EXPECT_EQ(merged, kJobs);
    EXPECT_EQ(sent, kJobs);
    // Exactly 60 lines: each of the 30 submission lines became its merge, and none of the 30
    // appended lines was lost.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(2 * kJobs));
}

TEST(WebSession, ResendVerdictAndItsRegisterLine) {
    const struct {
        const char* body;
        ResendVerdict want;
    } cases[] = {
        {"Job 12345679: 1 failed destination(s) of job 12345678 resubmitted as job 12345679.",
         ResendVerdict::Accepted},
        {"Job 1234567 resubmitted as job 1", ResendVerdict::Failed},   // 7 characters
        {"Job ../../x1 resubmitted as job 1", ResendVerdict::Failed},  // 8, but a folder in it
        {"Job 1234,678 resubmitted as job 1", ResendVerdict::Failed},  // 8, but a field break
        {"Job 12\"45678 resubmitted as job 1", ResendVerdict::Failed},
        {"You have already resent job 1 as job 2.", ResendVerdict::Already},
        {"Generation Limit: job 2 is itself a resubmission", ResendVerdict::Limit},
        {"", ResendVerdict::Failed},
    };
    // Accepted needs a new job number of eight characters that is usable as a job number.
    // Otherwise the answer fails, unless it says already resent or hit the limit.
    for (const auto& c : cases) EXPECT_EQ(JudgeResend(ReadResendAnswer(c.body)), c.want) << c.body;
    using namespace std::chrono;
    // The resend line holds the new job, the send time, the given count as total, zero sent and
    // cancelled, and the original job, with no type code.
    const auto line =
        ResendRegisterLine("12345679", local_days{2007y / 1 / 5} + hours{9} + minutes{7}, "2", "12345678");
    EXPECT_EQ(line.ToText(), "12345679,2007/01/05_09:07,2,0,0,12345678");
}
