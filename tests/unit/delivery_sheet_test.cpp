// The delivery sheet: which jobs and destinations it lists for a day, a period, a type and
// one job, what it counts per day, and its spreadsheet file.
#include "client/reports/delivery_sheet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "tests/support/sheet_csv_reference.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::reports;
using orufax::test::K;
using orufax::test::ReadBytes;
using orufax::test::TempDir;
using orufax::test::WriteBytes;

namespace {

const char* kHeader = "REFERENCE            FAX NUMBER      STAT  DATE  TIME   PAGES";

std::string Report(const std::string& file, const std::string& table) {
    return std::string("     SOLVANE FAX REPORT\r\nUser's Filename: ") + file +
           "\r\nSent 1,     Cancelled 1\r\nTotal 2\r\n" + kHeader + "\r\n" + table;
}

// Two days of one account: on 2007/01/05 a job with four destinations, a job whose every
// destination was delivered, a resend and a job still waiting; on 2007/01/06 a settlement
// statement.
class SheetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "Report");
        WriteBytes(registerFile,
                   "12345678,2007/01/05_14:30,4,1,3,,WP\r\n"
                   "12345679,2007/01/05_14:40,1,1,0,,JH\r\n"
                   "12345680,2007/01/05_16:00,3,0,0,12345678\r\n"
                   "22222222,2007/01/06_09:10,2,1,1,,JS\r\n"
                   "WP_070105150011.csv,2007/01/05_15:00,5,0,0,,WP\r\n");
        WriteBytes(dir / "Report" / "12345678.txt",
                   Report("WP_070105143012.xip",
                          "ORD-000001           0212345678      SENT  01/05 14:33  1\r\n"
                          "ORD-000002           031 123 4567    BUSY  01/05 14:35  1\r\n"
                          "ORD-000003           01012345678     ERR   01/05 14:40  1\r\n"
                          "ORD-000004           0212345679      INPR  01/05 14:41  1\r\n"));
        WriteBytes(
            dir / "Report" / "12345679.txt",
            Report("JH_070105144000.xip", "ORD-000001           0511112222      SENT  01/05 14:45  1\r\n"));
        WriteBytes(dir / "Report" / "22222222.txt",
                   Report("JS_070106091000.xip",
                          "ORD-000001           0511112222      SENT  01/06 09:12  1\r\n"
                          "ORD-000002           0212345678      NOAN  01/06 09:15  1\r\n"));
        WriteBytes(dir / "Report" / "DestInfo.ini",
                   K("대박상회|0212345678\r\n\"큰\" 농원, 본점|0311234567\r\n부산청과|0511112222\r\n"));
    }

    Sheet Read(SheetQuery q) { return ReadSheet(dir.path(), registerFile, q); }

    static std::vector<std::string> Keys(const Sheet& s) {
        std::vector<std::string> keys;
        for (const auto& j : s.jobs) keys.push_back(j.row.cells[7]);
        return keys;
    }

    TempDir dir;
    std::filesystem::path registerFile = dir / "Report" / "RPT_DEMO.ini";
};

struct Dest {
    const char* number;
    const char* name;
    const char* fax;
    const char* time;
    const char* status;
    bool red;
};

void ExpectRows(const std::vector<DetailRow>& rows, const std::vector<Dest>& want) {
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].number, want[i].number);
        EXPECT_EQ(rows[i].name, K(want[i].name));
        EXPECT_EQ(rows[i].faxNumber, want[i].fax);
        EXPECT_EQ(rows[i].completionTime, want[i].time);
        EXPECT_EQ(rows[i].status, K(want[i].status));
        EXPECT_EQ(rows[i].failed, want[i].red);
    }
}

void ExpectTotals(const SheetTotals& t, const char* day, std::size_t jobs, std::size_t destinations,
                  std::size_t delivered, std::size_t failed, std::size_t waiting) {
    EXPECT_EQ(t.day, day);
    EXPECT_EQ(t.jobs, jobs);
    EXPECT_EQ(t.destinations, destinations);
    EXPECT_EQ(t.delivered, delivered);
    EXPECT_EQ(t.failed, failed);
    EXPECT_EQ(t.waiting, waiting);
}

}  // namespace

TEST_F(SheetFixture, ADayListsTheJobListsRowsWithTheirNamedDestinations) {
    SheetQuery q;
    q.date = "2007/01/05";
    const Sheet s = Read(q);
    // The job list's order: the waiting file first, then job numbers from the highest.
    ASSERT_EQ(Keys(s), (std::vector<std::string>{"WP_070105150011.csv", "12345680", "12345679", "12345678"}));
    const auto& waiting = s.jobs[0].row.cells;
    EXPECT_EQ(waiting[0], K("전송중"));
    EXPECT_EQ(waiting[1], "2007/01/05 15:00");
    EXPECT_EQ(waiting[6], K("판매원표"));
    EXPECT_FALSE(s.jobs[0].reported);
    EXPECT_TRUE(s.jobs[0].destinations.empty());
    EXPECT_TRUE(s.jobs[1].row.resend);
    EXPECT_EQ(s.jobs[1].row.cells[6], "");
    EXPECT_FALSE(s.jobs[1].reported);  // no report yet for the resend

    const auto& job = s.jobs[3];
    EXPECT_EQ(job.row.cells[0], "12345678");
    EXPECT_EQ(job.row.cells[1], "2007/01/05 14:30");
    EXPECT_EQ(job.row.cells[2], "4");
    EXPECT_EQ(job.row.cells[4], "3");
    EXPECT_EQ(job.row.cells[6], K("판매원표"));
    ExpectRows(job.destinations, {{"1", "대박상회", "02-1234-5678", "01/05 14:33", "성공", false},
                                  {"2", "\"큰\" 농원, 본점", "031-123-4567", "01/05 14:35", "통화중", true},
                                  {"3", "", "010-1234-5678", "01/05 14:40", "라인오류", true},
                                  {"4", "", "02-1234-5679", "01/05 14:41", "전송중", true}});
    // Names come from one search of the directory for every job's numbers: each job keeps its own.
    ExpectRows(s.jobs[2].destinations, {{"1", "부산청과", "051-111-2222", "01/05 14:45", "성공", false}});

    ASSERT_EQ(s.days.size(), 1u);
    // Waiting: the still-running destination and the destinations of the jobs without a
    // report (5 of the file, 3 of the resend).
    ExpectTotals(s.days[0], "2007/01/05", 4, 13, 2, 2, 9);
    ExpectTotals(s.all, "", 4, 13, 2, 2, 9);
}

TEST_F(SheetFixture, FiltersAsTheJobList) {
    struct Case {
        const char* what;
        SheetQuery query;
        std::vector<std::string> keys;
    };
    auto query = [](std::string date, std::string from, std::string to, std::string type) {
        SheetQuery q;
        q.date = std::move(date);
        q.from = std::move(from);
        q.to = std::move(to);
        q.typeCode = std::move(type);
        return q;
    };
    const std::vector<Case> cases = {
        {"another day", query("2007/01/06", "", "", ""), {"22222222"}},
        {"a day without jobs", query("2007/01/07", "", "", ""), {}},
        {"the month, as the list's 전체",
         query("2007/01", "", "", ""),
         {"WP_070105150011.csv", "22222222", "12345680", "12345679", "12345678"}},
        {"a type", query("2007/01/05", "", "", "WP"), {"WP_070105150011.csv", "12345678"}},
        {"a type of another day", query("2007/01/05", "", "", "JS"), {}},
        {"a period",
         query("", "2007/01/04", "2007/01/06", ""),
         {"WP_070105150011.csv", "22222222", "12345680", "12345679", "12345678"}},
        {"a period of one day", query("", "2007/01/06", "2007/01/06", ""), {"22222222"}},
        {"a period and a type", query("", "2007/01/01", "2007/01/31", "JH"), {"12345679"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Keys(Read(c.query)), c.keys);
    }
}

TEST_F(SheetFixture, PerDayTotalsOfAPeriod) {
    SheetQuery q;
    q.from = "2007/01/01";
    q.to = "2007/01/31";
    const Sheet s = Read(q);
    ASSERT_EQ(s.days.size(), 2u);
    ExpectTotals(s.days[0], "2007/01/05", 4, 13, 2, 2, 9);
    ExpectTotals(s.days[1], "2007/01/06", 1, 2, 1, 1, 0);
    ExpectTotals(s.all, "", 5, 15, 3, 3, 9);
}

TEST_F(SheetFixture, FailedOnlyKeepsTheFailureViewAndTheDaysTotals) {
    SheetQuery q;
    q.date = "2007/01/05";
    q.failedOnly = true;
    const Sheet s = Read(q);
    // Jobs without a failed destination are left out, the job with failures keeps its
    // failed rows numbered from 1 as "실패보기" numbers them.
    ASSERT_EQ(Keys(s), (std::vector<std::string>{"12345678"}));
    ExpectRows(s.jobs[0].destinations,
               {{"1", "\"큰\" 농원, 본점", "031-123-4567", "01/05 14:35", "통화중", true},
                {"2", "", "010-1234-5678", "01/05 14:40", "라인오류", true},
                {"3", "", "02-1234-5679", "01/05 14:41", "전송중", true}});
    ExpectTotals(s.all, "", 4, 13, 2, 2, 9);
}

TEST_F(SheetFixture, OneJob) {
    SheetQuery q;
    q.job = "22222222";
    q.date = "2007/01/05";  // a job is its own period
    Sheet s = Read(q);
    ASSERT_EQ(Keys(s), (std::vector<std::string>{"22222222"}));
    EXPECT_EQ(s.jobs[0].row.cells[6], K("정산서"));
    ExpectRows(s.jobs[0].destinations, {{"1", "부산청과", "051-111-2222", "01/06 09:12", "성공", false},
                                        {"2", "대박상회", "02-1234-5678", "01/06 09:15", "응답없음", true}});
    // A job shown from its live report before the register knows its number.
    WriteBytes(dir / "Report" / "33333333.txt",
               Report("WP_1.xip", "ORD-000001           0212345678      PEND  01/05 14:33  1\r\n"));
    q.job = "33333333";
    s = Read(q);
    ASSERT_EQ(s.jobs.size(), 1u);
    EXPECT_EQ(s.jobs[0].row.cells[0], "33333333");
    ExpectRows(s.jobs[0].destinations, {{"1", "대박상회", "02-1234-5678", "01/05 14:33", "대기중", true}});
    ExpectTotals(s.all, "", 1, 1, 0, 0, 1);
}

TEST_F(SheetFixture, ReadsAndChangesNothing) {
    const auto before = ReadBytes(registerFile);
    SheetQuery q;
    q.date = "2007/01";
    Read(q);
    EXPECT_EQ(ReadBytes(registerFile), before);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "Report")) files += e.is_regular_file();
    EXPECT_EQ(files, 5u);  // register, three reports, directory
    // Without a register there is nothing to list, and none is made.
    std::filesystem::remove(registerFile);
    EXPECT_TRUE(Read(q).jobs.empty());
    EXPECT_FALSE(std::filesystem::exists(registerFile));
}

// The spreadsheet file as the window and orufax-cli write it, straight from the reports;
// the plain writer of tests/support, from the sheet built row by row (as the PDF's rows
// are built), must give the same bytes.
TEST_F(SheetFixture, SpreadsheetFile) {
    const std::string head =
        "\xEF\xBB\xBF"
        "\"구분\",\"전송시간\",\"전송번호\",\"총건수\",\"성공\",\"실패\",\"NO\",\"상호\",\"팩스번호\","
        "\"완료시간\",\"전송상태\"\r\n";
    struct Case {
        const char* what;
        SheetQuery query;
        std::string want;
        std::size_t jobs, destinations, delivered, failed, waiting;
    };
    auto query = [](std::string date, std::string type, bool failedOnly, std::string job) {
        SheetQuery q;
        q.date = std::move(date);
        q.typeCode = std::move(type);
        q.failedOnly = failedOnly;
        q.job = std::move(job);
        return q;
    };
    const std::vector<Case> cases = {
        {"a day of one type", query("2007/01/05", "WP", false, ""),
         head + "\"판매원표\",\"2007/01/05 15:00\",\"전송중\",\"5\",\"0\",\"0\",\"\",\"\",\"\",\"\",\"\"\r\n"
                "\"판매원표\",\"2007/01/05 "
                "14:30\",\"12345678\",\"4\",\"1\",\"3\",\"1\",\"대박상회\",\"02-1234-5678\",\"01/05 "
                "14:33\",\"성공\"\r\n"
                "\"판매원표\",\"2007/01/05 14:30\",\"12345678\",\"4\",\"1\",\"3\",\"2\",\"\"\"큰\"\" 농원, "
                "본점\",\"031-123-4567\",\"01/05 14:35\",\"통화중\"\r\n"
                "\"판매원표\",\"2007/01/05 "
                "14:30\",\"12345678\",\"4\",\"1\",\"3\",\"3\",\"\",\"010-1234-5678\",\"01/05 "
                "14:40\",\"라인오류\"\r\n"
                "\"판매원표\",\"2007/01/05 "
                "14:30\",\"12345678\",\"4\",\"1\",\"3\",\"4\",\"\",\"02-1234-5679\",\"01/05 "
                "14:41\",\"전송중\"\r\n",
         2, 9, 1, 2, 6},
        // Jobs without a failure are left out; the failures are numbered from 1.
        {"failures of two days", query("2007/01", "", true, ""),
         head + "\"정산서\",\"2007/01/06 "
                "09:10\",\"22222222\",\"2\",\"1\",\"1\",\"1\",\"대박상회\",\"02-1234-5678\",\"01/06 "
                "09:15\",\"응답없음\"\r\n"
                "\"판매원표\",\"2007/01/05 14:30\",\"12345678\",\"4\",\"1\",\"3\",\"1\",\"\"\"큰\"\" 농원, "
                "본점\",\"031-123-4567\",\"01/05 14:35\",\"통화중\"\r\n"
                "\"판매원표\",\"2007/01/05 "
                "14:30\",\"12345678\",\"4\",\"1\",\"3\",\"2\",\"\",\"010-1234-5678\",\"01/05 "
                "14:40\",\"라인오류\"\r\n"
                "\"판매원표\",\"2007/01/05 "
                "14:30\",\"12345678\",\"4\",\"1\",\"3\",\"3\",\"\",\"02-1234-5679\",\"01/05 "
                "14:41\",\"전송중\"\r\n",
         5, 15, 3, 3, 9},
        // One job asked for keeps its line even when nothing of it failed.
        {"failures of one delivered job", query("", "", true, "12345679"),
         head + "\"종합계산서\",\"2007/01/05 "
                "14:40\",\"12345679\",\"1\",\"1\",\"0\",\"\",\"\",\"\",\"\",\"\"\r\n",
         1, 1, 1, 0, 0},
    };
    const auto file = dir / "sheet.csv";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(orufax::test::ReferenceSheetCsv(Read(c.query)), c.want);
        const SheetCounts counts = ExportSheetCsv(file, dir.path(), registerFile, c.query);
        EXPECT_EQ(ReadBytes(file), c.want);
        ExpectTotals(counts.all, "", c.jobs, c.destinations, c.delivered, c.failed, c.waiting);
    }
}

TEST_F(SheetFixture, ExportCountsEachDay) {
    SheetQuery q;
    q.from = "2007/01/01";
    q.to = "2007/01/31";
    const SheetCounts counts = ExportSheetCsv(dir / "sheet.csv", dir.path(), registerFile, q);
    ASSERT_EQ(counts.days.size(), 2u);
    ExpectTotals(counts.days[0], "2007/01/05", 4, 13, 2, 2, 9);
    ExpectTotals(counts.days[1], "2007/01/06", 1, 2, 1, 1, 0);
    ExpectTotals(counts.all, "", 5, 15, 3, 3, 9);
}

TEST_F(SheetFixture, ABrokenNameShowsAReplacementCharacter) {
    // A name cut inside a double-byte character: the lead byte alone is not CP949.
    WriteBytes(dir / "Report" / "DestInfo.ini", K("부산") + "\xB0" + "|0511112222\r\n");
    SheetQuery q;
    q.job = "12345679";
    ExportSheetCsv(dir / "sheet.csv", dir.path(), registerFile, q);
    const std::string csv = ReadBytes(dir / "sheet.csv");
    EXPECT_NE(csv.find("\"부산\xEF\xBF\xBD\",\"051-111-2222\""), std::string::npos) << csv;
}

TEST_F(SheetFixture, ACancelStopsAndLeavesTheOlderFile) {
    const auto file = dir / "sheet.csv";
    WriteBytes(file, "older");
    SheetQuery q;
    q.date = "2007/01";
    std::size_t asked = 0;
    EXPECT_THROW(ReadSheet(dir.path(), registerFile, q,
                           [&](std::size_t done, std::size_t total) {
                               ++asked;
                               EXPECT_LE(done, total);
                               return done < 2;
                           }),
                 SheetCancelled);
    EXPECT_EQ(asked, 3u);

    // Straight from the reports: two steps a job, a cancel while the reports are read or
    // while the lines are written leaves the older file and nothing beside it.
    for (const std::size_t stop : {0u, 3u, 6u, 10u}) {
        SCOPED_TRACE(stop);
        std::vector<std::pair<std::size_t, std::size_t>> asks;
        EXPECT_THROW(ExportSheetCsv(file, dir.path(), registerFile, q,
                                    [&](std::size_t done, std::size_t total) {
                                        asks.emplace_back(done, total);
                                        return done < stop;
                                    }),
                     SheetCancelled);
        ASSERT_FALSE(asks.empty());
        EXPECT_EQ(asks.back(), std::make_pair(stop, std::size_t{10}));
        EXPECT_EQ(ReadBytes(file), "older");
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
        EXPECT_EQ(files, 1u);
    }
}

// Reports are read ahead of the lines made from them: a report that cannot be read still
// stops the file at that job, with the first such report named, as reading them in the
// sheet's order would, and the older file stays.
TEST_F(SheetFixture, AnUnreadableReportStopsTheExportAtTheFirstOne) {
    const auto file = dir / "sheet.csv";
    WriteBytes(file, "older");
    // In the sheet's order 12345679 comes before 12345678; both are folders now.
    for (const char* job : {"12345679.txt", "12345678.txt"}) {
        std::filesystem::remove(dir / "Report" / job);
        std::filesystem::create_directory(dir / "Report" / job);
    }
    SheetQuery q;
    q.date = "2007/01/05";
    try {
        ExportSheetCsv(file, dir.path(), registerFile, q);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("12345679.txt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(file), "older");
}

// A resent job stands in the register twice once its own report has come: the resend line
// and its own merged line. Both name one report; the sheet lists the job once, by its own
// line, and counts each of its destinations once, in the CSV as in the built sheet.
TEST_F(SheetFixture, AResentJobWithItsOwnLineCountsOnce) {
    // In the register's order: the job's own line right after its resend line.
    std::string reg = ReadBytes(registerFile);
    const std::string resend = "12345680,2007/01/05_16:00,3,0,0,12345678\r\n";
    reg.insert(reg.find(resend) + resend.size(), "12345680,2007/01/05_16:00,3,2,1,,WP\r\n");
    WriteBytes(registerFile, reg);
    WriteBytes(dir / "Report" / "12345680.txt",
               Report("WP_070105160000.xip",
                      "ORD-000001           0311234567      SENT  01/05 16:03  1\r\n"
                      "ORD-000002           01012345678     SENT  01/05 16:04  1\r\n"
                      "ORD-000003           0212345679      BUSY  01/05 16:05  1\r\n"));
    SheetQuery q;
    q.date = "2007/01/05";
    const Sheet s = Read(q);
    ASSERT_EQ(Keys(s), (std::vector<std::string>{"WP_070105150011.csv", "12345680", "12345679", "12345678"}));
    EXPECT_FALSE(s.jobs[1].row.resend);
    EXPECT_EQ(s.jobs[1].row.cells[6], K("판매원표"));
    EXPECT_EQ(s.jobs[1].destinations.size(), 3u);
    // The resend's three destinations are now reported: two delivered, one failed.
    ExpectTotals(s.all, "", 4, 13, 4, 3, 6);

    const SheetCounts counts = ExportSheetCsv(dir / "sheet.csv", dir.path(), registerFile, q);
    ExpectTotals(counts.all, "", 4, 13, 4, 3, 6);
    const std::string csv = ReadBytes(dir / "sheet.csv");
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = csv.find("\"12345680\"", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 3u) << csv;
    EXPECT_EQ(csv, orufax::test::ReferenceSheetCsv(s));

    // A period, and the month: the same.
    q.date.clear();
    q.from = "2007/01/01";
    q.to = "2007/01/31";
    ExpectTotals(Read(q).all, "", 5, 15, 5, 4, 6);
    ExpectTotals(ExportSheetCsv(dir / "sheet.csv", dir.path(), registerFile, q).all, "", 5, 15, 5, 4, 6);
}

// A cell that a spreadsheet program would compute is led by "'"; cells that begin
// otherwise are written as they were.
TEST_F(SheetFixture, CellsThatLookLikeFormulasAreText) {
    WriteBytes(
        dir / "Report" / "DestInfo.ini",
        K("=1+2+A1|0212345678\r\n\t+82 농원|0311234567\r\n@SUM(1)|01012345678\r\na=b-1|0212345679\r\n"));
    WriteBytes(registerFile, ReadBytes(registerFile) + "44444444,2007/01/07_09:00,-1,+2,@3,,WP\r\n");
    const std::string head =
        "\xEF\xBB\xBF"
        "\"구분\",\"전송시간\",\"전송번호\",\"총건수\",\"성공\",\"실패\",\"NO\",\"상호\",\"팩스번호\","
        "\"완료시간\",\"전송상태\"\r\n";
    const std::string job = "\"판매원표\",\"2007/01/05 14:30\",\"12345678\",\"4\",\"1\",\"3\",";
    const struct {
        const char* what;
        std::string job, want;
    } cases[] = {
        {"names", "12345678",
         head + job + "\"1\",\"'=1+2+A1\",\"02-1234-5678\",\"01/05 14:33\",\"성공\"\r\n" + job +
             "\"2\",\"'\t+82 농원\",\"031-123-4567\",\"01/05 14:35\",\"통화중\"\r\n" + job +
             "\"3\",\"'@SUM(1)\",\"010-1234-5678\",\"01/05 14:40\",\"라인오류\"\r\n" + job +
             "\"4\",\"a=b-1\",\"02-1234-5679\",\"01/05 14:41\",\"전송중\"\r\n"},
        {"counts of the register", "44444444",
         head + "\"판매원표\",\"2007/01/07 "
                "09:00\",\"44444444\",\"'-1\",\"'+2\",\"'@3\",\"\",\"\",\"\",\"\",\"\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SheetQuery q;
        q.job = c.job;
        ExportSheetCsv(dir / "sheet.csv", dir.path(), registerFile, q);
        EXPECT_EQ(ReadBytes(dir / "sheet.csv"), c.want);
        EXPECT_EQ(orufax::test::ReferenceSheetCsv(Read(q)), c.want);
    }
}

// Another user who can write the export folder plants a link under the name a writer that
// names its temporary file by its process id would take; the export does not write
// through it and leaves it as it is.
TEST_F(SheetFixture, APlantedLinkIsNeverWrittenThrough) {
    const auto shared = dir / "shared";
    std::filesystem::create_directories(shared);
    const auto victim = dir / "victim.txt";
    WriteBytes(victim, "keep me\n");
    const auto link = shared / (".sheet.csv." + std::to_string(::getpid()) + ".tmp");
    std::error_code ec;
    std::filesystem::create_symlink(victim, link, ec);
    // Windows lets only administrators (or developer mode) make links, and Wine none.
    if (ec) GTEST_SKIP() << "this system makes no symbolic links here: " << ec.message();
    SheetQuery q;
    q.date = "2007/01/05";
    ExportSheetCsv(shared / "sheet.csv", dir.path(), registerFile, q);
    EXPECT_EQ(ReadBytes(victim), "keep me\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::is_symlink(shared / "sheet.csv"));
    EXPECT_EQ(ReadBytes(shared / "sheet.csv"), orufax::test::ReferenceSheetCsv(Read(q)));
}

TEST(SheetDates, RealDaysOnly) {
    EXPECT_TRUE(IsSheetDate("2026/12/16", false));
    EXPECT_TRUE(IsSheetDate("2024/02/29", false));
    EXPECT_TRUE(IsSheetDate("2026/12", true));
    for (const char* bad : {"2026/12", "2025/02/29", "2026/13/01", "2026-12-16", "2026/12/1", "26/12/16", "",
                            "2026/12/16/", "2026/1a/16"})
        EXPECT_FALSE(IsSheetDate(bad, false)) << bad;
    EXPECT_FALSE(IsSheetDate("2026/00", true));
}
