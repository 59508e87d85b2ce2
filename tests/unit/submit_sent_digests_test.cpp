// The record of sent submission files that keeps the same slip from going out twice by
// accident: its lines, the 24-hour look-up, the pruning after seven days, damaged lines,
// several writers at once, and the question the windows ask.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <ctime>
#include <set>

#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/submit/duplicate_guard.h"
#include "client/submit/sent_digests.h"
#include "tests/support/bytes_digest.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;
using namespace std::chrono;
using submit::SentRecord;
namespace fs = std::filesystem;

namespace {

// 2015-10-16 05:30:25 UTC, 14:30:25 in Seoul.
const sys_seconds kSent = sys_days{2015y / October / 16} + 5h + 30min + 25s;
const std::string kDigestA(64, 'a');
const std::string kDigestB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string Line(const std::string& digest, const char* moment, const char* name) {
    return digest + "\t" + moment + "\t" + name + "\r\n";
}

// The time zone of this process: TZ set (or taken away) and read again by the C library.
void SetTimeZone(const char* tz) {
#ifdef _WIN32
    _putenv_s("TZ", tz ? tz : "");
    _tzset();
#else
    if (tz)
        ::setenv("TZ", tz, 1);
    else
        ::unsetenv("TZ");
    ::tzset();
#endif
}

// Korea has one offset all year; the texts below are read in Seoul time.
class DuplicateGuardInSeoul : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz) saved_ = tz;
        had_ = tz != nullptr;
        SetTimeZone("KST-9");
    }
    void TearDown() override { SetTimeZone(had_ ? saved_.c_str() : nullptr); }

private:
    std::string saved_;
    bool had_ = false;
};

}  // namespace

TEST(SentDigests, ARecordIsOneLineOfDigestUtcMomentAndName) {
    const SentRecord r{kDigestB, kSent, "WP_151016143025.csv"};
    EXPECT_EQ(submit::SentRecordLine(r), kDigestB + "\t2015-10-16T05:30:25Z\tWP_151016143025.csv");
    EXPECT_EQ(submit::ParseSentRecord(kDigestB + "\t2015-10-16T05:30:25Z\tWP_151016143025.csv"), r);
    // Records the file could not give back are refused before the file is touched.
    EXPECT_THROW(submit::SentRecordLine({"ABC", kSent, "x.csv"}), std::invalid_argument);
    EXPECT_THROW(submit::SentRecordLine({kDigestA, kSent, ""}), std::invalid_argument);
    EXPECT_THROW(submit::SentRecordLine({kDigestA, kSent, "a\tb.csv"}), std::invalid_argument);
}

TEST(SentDigests, FindsTheSameContentSentWithinTheLast24Hours) {
    TempDir dir;
    const fs::path file = dir / "Report" / "SentDigests.lst";
    WriteBytes(file, Line(kDigestA, "2015-10-15T05:30:25Z", "WP_151015143025.csv") +
                         Line(kDigestB, "2015-10-16T05:30:25Z", "JS_151016143025.csv") +
                         Line(kDigestA, "2015-10-16T01:00:00Z", "WP_151016100000.csv"));
    struct Case {
        const char* what;
        std::string digest;
        sys_seconds now;
        const char* found;  // the name of the record found; nullptr: none
    };
    const Case cases[] = {
        {"sent a moment ago", kDigestB, kSent, "JS_151016143025.csv"},
        {"23:59:59 ago", kDigestB, kSent + 23h + 59min + 59s, "JS_151016143025.csv"},
        {"exactly 24 hours ago", kDigestB, kSent + 24h, "JS_151016143025.csv"},
        {"24 hours and a second ago", kDigestB, kSent + 24h + 1s, nullptr},
        {"the latest of two sends of the same content", kDigestA, kSent, "WP_151016100000.csv"},
        {"the earlier send still within the day, the later one too", kDigestA, kSent - 1h,
         "WP_151016100000.csv"},
        {"only the later of two sends is within the day", kDigestA, sys_days{2015y / October / 16} + 20h,
         "WP_151016100000.csv"},
        {"neither is within the day", kDigestA, sys_days{2015y / October / 17} + 2h, nullptr},
        {"a record after now (the clock was set back since)", kDigestB, kSent - 48h, "JS_151016143025.csv"},
        {"other content", std::string(64, 'c'), kSent, nullptr},
        {"a digest is compared whole, not as a prefix", kDigestB.substr(0, 63), kSent, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = submit::FindRecentSend(file, c.digest, c.now);
        if (!c.found) {
            EXPECT_FALSE(found.has_value()) << found->name;
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->name, c.found);
    }
}

TEST(SentDigests, NoFileOrNoFolderHoldsNothingAndMakesNothing) {
    TempDir dir;
    EXPECT_FALSE(submit::FindRecentSend(dir / "Report" / "SentDigests.lst", kDigestA, kSent));
    EXPECT_FALSE(fs::exists(dir / "Report"));
    fs::create_directories(dir / "Report");
    EXPECT_FALSE(submit::FindRecentSend(dir / "Report" / "SentDigests.lst", kDigestA, kSent));
    EXPECT_FALSE(fs::exists(dir / "Report" / "SentDigests.lst"));
}

TEST(SentDigests, WritingDropsRecordsOlderThanSevenDays) {
    TempDir dir;
    const fs::path file = dir / "Report" / "SentDigests.lst";
    // now: 2015-10-23 05:30:25 UTC, seven days after kSent.
    const sys_seconds now = kSent + days{7};
    WriteBytes(file, Line(kDigestA, "2015-10-16T05:30:24Z", "WP_1.csv") +      // 7 days and a second: gone
                         Line(kDigestA, "2015-10-16T05:30:25Z", "WP_2.csv") +  // exactly 7 days: kept
                         Line(kDigestB, "2015-10-20T00:00:00Z", "JS_3.csv") +  // 3 days: kept
                         Line(kDigestB, "2015-11-01T00:00:00Z", "JS_4.csv"));  // ahead of the clock: kept
    submit::AddSentRecords(file, {{kDigestB, now, "CH_5.csv"}}, now);
    EXPECT_EQ(ReadBytes(file), Line(kDigestA, "2015-10-16T05:30:25Z", "WP_2.csv") +
                                   Line(kDigestB, "2015-10-20T00:00:00Z", "JS_3.csv") +
                                   Line(kDigestB, "2015-11-01T00:00:00Z", "JS_4.csv") +
                                   Line(kDigestB, "2015-10-23T05:30:25Z", "CH_5.csv"));
    // The first write makes the folder and the file.
    const fs::path fresh = dir / "other" / "Report" / "SentDigests.lst";
    submit::AddSentRecords(fresh, {{kDigestA, kSent, "WP_151016143025.csv"}}, kSent);
    EXPECT_EQ(ReadBytes(fresh), Line(kDigestA, "2015-10-16T05:30:25Z", "WP_151016143025.csv"));
}

TEST(SentDigests, DamagedLinesArePassedOverAndLeftOutOfTheNextWrite) {
    const std::string good = Line(kDigestB, "2015-10-16T05:30:25Z", "JS_151016143025.csv");
    const std::string damaged[] = {
        "",
        "\r\n",
        "no tabs at all\r\n",
        kDigestA + "\t2015-10-16T05:30:25Z\r\n",                                // no name
        kDigestA + "\t2015-10-16T05:30:25Z\t\r\n",                              // empty name
        std::string(64, 'A') + "\t2015-10-16T05:30:25Z\tWP_1.csv\r\n",          // upper-case hex
        "\t2015-10-16T05:30:25Z\tWP_1.csv\r\n",                                 // no digest
        std::string(200, 'a') + "\t2015-10-16T05:30:25Z\tWP_1.csv\r\n",         // a digest too long
        kDigestA + "\t2015-02-30T05:30:25Z\tWP_1.csv\r\n",                      // no such day
        kDigestA + "\t2015-10-16T24:00:00Z\tWP_1.csv\r\n",                      // no such hour
        kDigestA + "\t2015-10-16 05:30:25\tWP_1.csv\r\n",                       // another form of time
        kDigestA + "\t1445059825\tWP_1.csv\r\n",                                // seconds, not a moment
        kDigestA + "\t2015-10-16T05:30:25Z\tWP\t1.csv\r\n",                     // a tab in the name
        kDigestA + "\t2015-10-16T05:30:25Z\tWP_\x01.csv\r\n",                   // a control byte
        kDigestA + "\t2015-1x-16T05:30:25Z\tWP_1.csv\r\n",                      // a letter in the date
        std::string("\0\0\0\t\xff\xfe\t\x80", 8) + "\r\n",                      // binary
        kDigestA + "\t2015-10-16T05:30:25Z\t" + std::string(300, 'n') + "\r\n"  // a name far too long
    };
    for (const std::string& bad : damaged) {
        SCOPED_TRACE(testing::PrintToString(bad));
        TempDir dir;
        const fs::path file = dir / "SentDigests.lst";
        WriteBytes(file, bad + good + bad);
        // A damaged line never matches, and never hides the good line after it.
        EXPECT_FALSE(submit::FindRecentSend(file, kDigestA, kSent));
        auto found = submit::FindRecentSend(file, kDigestB, kSent);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->name, "JS_151016143025.csv");
        submit::AddSentRecords(file, {}, kSent);
        EXPECT_EQ(ReadBytes(file), good);
    }
    // A file of LF or CR line ends reads the same.
    TempDir dir;
    const fs::path file = dir / "SentDigests.lst";
    WriteBytes(file, kDigestA + "\t2015-10-16T05:30:25Z\tWP_1.csv\n" + kDigestB +
                         "\t2015-10-16T05:30:25Z\tJS_2.csv\r" + kDigestA +
                         "\t2015-10-16T05:30:26Z\tWP_3.csv");
    EXPECT_EQ(submit::FindRecentSend(file, kDigestB, kSent)->name, "JS_2.csv");
    EXPECT_EQ(submit::FindRecentSend(file, kDigestA, kSent + 1s)->name, "WP_3.csv");
}

// Writers in several processes are forked here, which Windows has not; there the lock
// under the record is checked across processes by the operating-system layer's own tests.
#ifndef _WIN32
TEST(SentDigests, WritersInSeveralProcessesLoseNoRecord) {
    TempDir dir;
    const fs::path file = dir / "Report" / "SentDigests.lst";
    constexpr int kWriters = 4, kRecords = 25;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char c;
            (void)!::read(start[0], &c, 1);  // all begin together
            try {
                for (int i = 0; i < kRecords; ++i) {
                    char name[32];
                    std::snprintf(name, sizeof name, "W%d_%02d.csv", w, i);
                    submit::AddSentRecords(file, {{kDigestA, kSent, name}}, kSent);
                }
            } catch (const std::exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);  // end of file: every writer reads and begins
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> names;
    for (const auto& line : ReadLineFile(file)) names.insert(submit::ParseSentRecord(line).value().name);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kWriters * kRecords)) << "records were lost";
}
#endif

TEST_F(DuplicateGuardInSeoul, TheGuardMatchesContentNotNamesAndAsksWithTheEarlierTimeAndName) {
    TempDir dir;
    const fs::path work = dir / "work", temp = TempFolder(work);
    const std::string slip = "form_wonpyo,0212345670,0212345670\r\n\"x\",\"1,000\"\r\n<nnnn>\r\n";
    WriteBytes(temp / "WP_151016143025.csv", slip);
    WriteBytes(temp / "WP_151016150001.csv", slip);
    WriteBytes(temp / "WP_151016150002.csv", slip + "\"y\"\r\n");
    sys_seconds now = kSent;
    BytesDigest digest;
    submit::DuplicateGuard first(work, digest, [&] { return now; });
    EXPECT_FALSE(first.EarlierSend(temp / "WP_151016143025.csv"));
    first.RecordSent({temp / "WP_151016143025.csv"});
    EXPECT_EQ(digest.reads, 1) << "the file is read once for its check and its record";

    now = kSent + 30min;
    submit::DuplicateGuard second(work, digest, [&] { return now; });
    const auto earlier = second.EarlierSend(temp / "WP_151016150001.csv");
    ASSERT_TRUE(earlier.has_value());
    EXPECT_EQ(*earlier, (SentRecord{earlier->digest, kSent, "WP_151016143025.csv"}));
    EXPECT_FALSE(second.EarlierSend(temp / "WP_151016150002.csv")) << "other bytes";

    MessageBox ask{"중복 전송 확인 - 판매원표.txt",
                   "같은 내용의 팩스를 14:30에 이미 보냈습니다(WP_151016143025.csv). 다시 보내시겠습니까?",
                   MsgIcon::Question, MsgButtons::YesNo};
    ask.secondIsDefault = true;
    EXPECT_EQ(submit::msg::AskDuplicate(*earlier, "판매원표.txt"), ask);
    EXPECT_EQ(submit::AlreadySentText(*earlier),
              "같은 내용의 팩스를 14:30에 이미 보냈습니다(WP_151016143025.csv).");
    EXPECT_EQ(submit::LocalMomentText(earlier->sentAt), "2015-10-16 14:30:25");
    // A send late in the UTC day is past midnight in Seoul.
    EXPECT_EQ(submit::LocalClockText(sys_days{2015y / October / 16} + 15h + 5min), "00:05");

    now = kSent + 24h + 1s;
    submit::DuplicateGuard nextDay(work, digest, [&] { return now; });
    EXPECT_FALSE(nextDay.EarlierSend(temp / "WP_151016150001.csv"));
}
