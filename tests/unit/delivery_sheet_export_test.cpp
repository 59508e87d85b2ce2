// The spreadsheet file made straight from the reports against the one made from a built
// sheet, over generated working folders with what real folders hold: broken bytes, quotes,
// several bars on a directory line, short and long numbers, repeated page headers, mixed
// line endings, jobs without a report, waiting jobs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "client/reports/delivery_sheet.h"
#include "client/reports/report_detail.h"
#include "tests/support/sheet_csv_reference.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::reports;
using orufax::test::K;
using orufax::test::ReadBytes;
using orufax::test::ReferenceSheetCsv;
using orufax::test::TempDir;
using orufax::test::WriteBytes;

namespace {

// How much a generated folder holds.
struct Size {
    int numbers = 40, jobs = 30, directoryLines = 60;
    std::size_t mostLines = 8;  // of a report
};

class Folder {
public:
    // Members are built in declaration order, so dir exists before registerFile uses its path.
    // numbers_ must be filled before any register line, report or directory line is made, because
    // each of them draws from it. Every draw comes from the one seeded generator, so a seed always
    // gives the same folder.
    explicit Folder(unsigned seed, Size size = {}) : random_(seed), mostLines_(size.mostLines) {
        std::filesystem::create_directories(dir.path() / "Report");
        for (int i = 0; i < size.numbers; ++i) numbers_.push_back(Number());
        std::string registerText;
        for (int j = 0; j < size.jobs; ++j) registerText += RegisterLine(j);
        // After the jobs come a line that is not in register form and a line with only a key and a
        // day.
        registerText += "not a register line" + Break() + "87654321,2007/01/05" + Break();
        WriteBytes(registerFile, registerText);
        // A report the register does not list (yet).
        WriteBytes(ReportFilePath(dir.path(), "99999999"), Report());
        std::string directory;
        for (int i = 0; i < size.directoryLines; ++i) directory += DirectoryLine() + Break();
        WriteBytes(dir.path() / "Report" / "DestInfo.ini", directory);
    }

    TempDir dir;
    std::filesystem::path registerFile = dir.path() / "Report" / "RPT_DEMO.ini";
    std::vector<std::string> jobs;  // every key of the register

private:
    // Returns a uniform draw in [0, n-1], so n must be at least 1; Pick(3) == 0 holds about one
    // time in three.
    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    template <class T>
    T Of(const std::vector<T>& from) {
        // Repeated entries in a list weight the draw: in Break, "\r\n" is listed twice, so it
        // comes half the time, and "\n" and "\r" a quarter each.
        return from[Pick(from.size())];
    }

    std::string Break() { return Of<std::string>({"\r\n", "\r\n", "\n", "\r"}); }

    // Mostly the usual lengths; some one to three digits, some far longer than a fax number.
    std::string Number() {
        // Length 10 is listed twice among eight, so about a quarter of the numbers have ten
        // digits.
        const std::size_t length = Of<std::size_t>({10, 10, 11, 9, 1, 3, 14, 20});
        // The prefix is "02" or "0" plus a digit from 1 to 9. Digits are added up to the length,
        // then the number is cut: for length 1, "02" becomes "0".
        std::string n = Pick(3) == 0 ? "02" : "0" + std::to_string(1 + Pick(9));
        while (n.size() < length) n += static_cast<char>('0' + Pick(10));
        return n.substr(0, length);
    }

    std::string Name() {
        // The names hold quotes, a comma, an empty name, a byte left alone after a name, and one
        // long name.
        return Of<std::string>({K("대박상회"), K("\"큰\" 농원, 본점"), K("부산") + "\xB0", "",
                                K("청과") + "\"", "A,B", K("서울 청과 (주) 가락시장 본점 제2지점")});
    }

    // Several bars on a line, a number that another begins with, lines without a number.
    std::string DirectoryLine() {
        // There are six draws; cases 4 and 5 both fall to the default, so the plain "name|number"
        // line comes one time in three.
        switch (Pick(6)) {
            case 0:
                return Name() + "|" + Of(numbers_) + "|" + Of(numbers_);
            case 1:
                return Name() + "|memo|" + Of(numbers_);
            case 2:
                return Name();
            case 3:
                return "|" + Of(numbers_) + Name();
            default:
                return Name() + "|" + Of(numbers_);
        }
    }

    // Fields are key, day_time, total, 1, 2, origin, and then the type only when it is not empty.
    std::string RegisterLine(int j) {
        const std::string day = Of<std::string>({"2007/01/05", "2007/01/05", "2007/01/06", "2007/02/01"});
        const std::string time =
            day + "_" + std::to_string(10 + Pick(10)) + ":" + std::to_string(10 + Pick(50));
        const std::string type = Of<std::string>({"WP", "WP", "JH", "JS", "CH", "", "XX"});
        std::string key;
        // About one key in ten is a file name; the others are the job number 12340000 + j, for
        // example 12340005 for j = 5.
        switch (Pick(10)) {
            case 0:
                // For j = 3, type "JH" gives "JH_070105110003.csv", and an empty type gives
                // "WP_070105151003.csv".
                key = type.empty() ? "WP_07010515" + std::to_string(1000 + j) + ".csv"
                                   : type + "_0701051" + std::to_string(10000 + j) + ".csv";
                break;
            default:
                key = std::to_string(12340000 + j);
        }
        jobs.push_back(key);
        // Totals include a padded value, a non-digit, an empty value and a ten-digit value.
        const std::string total = Of<std::string>({"3", "5", " 4 ", "x", "", "1234567890"});
        // About one line in six gets an origin naming one of the job numbers 12340000 to 12340029.
        const std::string origin = Pick(6) == 0 ? std::to_string(12340000 + Pick(30)) : "";
        // Most jobs have their report; some not yet.
        if (key.find(".csv") == std::string::npos && Pick(5) != 0)
            WriteBytes(ReportFilePath(dir.path(), key), Report());
        return key + "," + time + "," + total + ",1,2," + origin + (type.empty() ? "" : "," + type) + Break();
    }

    std::string TableHeader(std::size_t indent) {
        return std::string(indent, ' ') + "REFERENCE            FAX NUMBER      STAT  DATE  TIME   PAGES" +
               Break();
    }

    std::string Report() {
        std::string r = "     SOLVANE FAX REPORT" + Break() + "User's Filename: WP_070105143012.xip" +
                        Break() + "Sent 1,     Cancelled 1" + Break() + "Total 2" + Break();
        std::size_t indent = Of<std::size_t>({0, 2, 6, 14, 20});
        r += TableHeader(indent);
        // Pick(mostLines_ + 1) gives 0 to mostLines lines, so some tables are empty.
        const std::size_t lines = Pick(mostLines_ + 1);
        for (std::size_t k = 0; k < lines; ++k) {
            // About one line in eight is preceded by a page mark and a header. The following lines
            // take that header's new indent.
            if (Pick(8) == 0) {
                // A new page: its mark, then the header again, maybe at another place.
                r += "  SOLVANE FAX REPORT                                        PAGE " + std::to_string(k) +
                     Break();
                indent = Of<std::size_t>({0, 2, 6, 14, 20});
                r += TableHeader(indent);
            }
            std::string fax = Of(numbers_);
            // The blank goes after the third character, or at the end of a number shorter than
            // three.
            if (Pick(6) == 0) fax.insert(std::min<std::size_t>(3, fax.size()), " ");  // printed with a blank
            if (Pick(12) == 0) fax = "\xB0" + fax;                                    // a broken byte
            if (Pick(12) == 0) fax = "\"" + fax;
            // The number is padded or cut to 16 columns, counting any added blank, quote or byte.
            // A 20-digit number loses its last four digits; a 1-digit number gets 15 spaces.
            fax.resize(16, ' ');
            const std::string status = Of<std::string>(
                {"SENT", "SENT", "SENT", "BUSY", "NOAN", "INPR", "PEND", "ERR ", "EXP ", "ZZZZ", "NOFX"});
            std::string when = Of<std::string>({"01/05 14:33", "01/05 14:35", K("오후 2:41") + "  ",
                                                "01/06\"09:1", "\xB4\xEB" + std::string("/05 10:00")});
            // With reference k below 10, the fax number starts at indent + 21 and the status at
            // indent + 37, under the header's columns. From k = 10 on, the reference is one
            // character longer and every later column moves right by one.
            std::string line = std::string(indent, ' ') + "ORD-00000" + std::to_string(k) + "           " +
                               fax + status + "  " + when + "  1";
            // A line cut short: before its status, inside it, or too short to count.
            if (Pick(10) == 0) line.resize(Of<std::size_t>({40, 51, 56, 59}), ' ');
            r += line + Break();
        }
        return r;
    }

    // This generator is shared by every draw in the class.
    std::mt19937 random_;
    std::size_t mostLines_;
    std::vector<std::string> numbers_;
};

// A fixed set of queries, then every seventh register key as a single job, asked once in full and
// once for failures only.
std::vector<std::pair<std::string, SheetQuery>> Queries(const Folder& folder) {
    std::vector<std::pair<std::string, SheetQuery>> out;
    auto add = [&](std::string what, std::string date, std::string from, std::string to, std::string type,
                   bool failed, std::string job) {
        SheetQuery q;
        q.date = std::move(date);
        q.from = std::move(from);
        q.to = std::move(to);
        q.typeCode = std::move(type);
        q.failedOnly = failed;
        q.job = std::move(job);
        out.emplace_back(std::move(what), std::move(q));
    };
    add("a day", "2007/01/05", "", "", "", false, "");
    add("a day's failures", "2007/01/05", "", "", "", true, "");
    add("a month", "2007/01", "", "", "", false, "");
    add("a period", "", "2007/01/01", "2007/02/28", "", false, "");
    add("a period's failures of a type", "", "2007/01/05", "2007/01/06", "WP", true, "");
    add("a type", "2007/01", "", "", "JH", false, "");
    add("a type without a name", "2007/01", "", "", "XX", false, "");
    add("a day without jobs", "2007/03/01", "", "", "", false, "");
    // 99999999 has a report but no register line; 11111111 has neither.
    add("a job the register does not list", "", "", "", "", false, "99999999");
    add("its failures", "", "", "", "", true, "99999999");
    add("a job without anything", "", "", "", "", false, "11111111");
    for (std::size_t j = 0; j < folder.jobs.size(); j += 7) {
        add("job " + folder.jobs[j], "", "", "", "", false, folder.jobs[j]);
        add("failures of job " + folder.jobs[j], "", "", "", "", true, folder.jobs[j]);
    }
    return out;
}

// Each field is compared on its own, so a failure names the total that differs.
void ExpectSameTotals(const SheetTotals& got, const SheetTotals& want) {
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.jobs, want.jobs);
    EXPECT_EQ(got.destinations, want.destinations);
    EXPECT_EQ(got.delivered, want.delivered);
    EXPECT_EQ(got.failed, want.failed);
    EXPECT_EQ(got.waiting, want.waiting);
}

}  // namespace

// For every seed and query, the sheet built by ReadSheet is written by ReferenceSheetCsv. It must
// match ExportSheetCsv's streamed file byte for byte, along with each day's totals and the overall
// totals.
TEST(SheetExport, TheSameBytesAndTotalsAsTheSheetBuiltRowByRow) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        Folder folder(seed);
        for (const auto& [what, query] : Queries(folder)) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + what);
            const auto built = folder.dir.path() / "built.csv", streamed = folder.dir.path() / "streamed.csv";
            const Sheet sheet = ReadSheet(folder.dir.path(), folder.registerFile, query);
            WriteBytes(built, ReferenceSheetCsv(sheet));
            const SheetCounts counts =
                ExportSheetCsv(streamed, folder.dir.path(), folder.registerFile, query);
            ASSERT_EQ(ReadBytes(streamed), ReadBytes(built));
            // ASSERT stops the test here, so the loop below never indexes past counts.days.
            ASSERT_EQ(counts.days.size(), sheet.days.size());
            for (std::size_t d = 0; d < sheet.days.size(); ++d)
                ExpectSameTotals(counts.days[d], sheet.days[d]);
            ExpectSameTotals(counts.all, sheet.all);
        }
    }
}

// A sheet long enough to be named, made and written in several parts (thousands of
// numbers, hundreds of kilobytes): the parts join into the same bytes.
TEST(SheetExport, ALongSheetTheSameAsBuiltRowByRow) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
        // This folder is far larger than the default one, with up to 12 lines per report.
        Folder folder(seed, {.numbers = 3000, .jobs = 1200, .directoryLines = 4000, .mostLines = 12});
        SheetQuery month, failures;
        month.date = "2007/01";
        failures.from = "2007/01/01";
        failures.to = "2007/02/28";
        failures.failedOnly = true;
        for (const SheetQuery& query : {month, failures}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (query.failedOnly ? ", failures" : ", a month"));
            const auto streamed = folder.dir.path() / "streamed.csv";
            const std::string built =
                ReferenceSheetCsv(ReadSheet(folder.dir.path(), folder.registerFile, query));
            // This guards the test's premise: a smaller file would not reach the length the
            // comment above calls several parts.
            ASSERT_GT(built.size(), 300'000u);  // more than one part
            ExportSheetCsv(streamed, folder.dir.path(), folder.registerFile, query);
            ASSERT_EQ(ReadBytes(streamed), built);
        }
    }
}
