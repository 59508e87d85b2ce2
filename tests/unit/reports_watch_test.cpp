// The report watch: which failures and late jobs are new against the record of what was
// announced, the record in the working folder (restarts, programs side by side), the
// notice's texts and the rows orufax-cli prints, and one round against a mailbox.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <map>
#include <thread>

#include "client/core/file_lock.h"
#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/reports/failure_watch.h"
#include "client/reports/watch_settings.h"
#include "client/submit/upload.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::reports;
using namespace orufax::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::chrono::local_seconds At(int y, unsigned m, unsigned d, int hh, int mm) {
    using namespace std::chrono;
    // The calendar date becomes a day-precision local time point, so whole hours and minutes add
    // straight onto it with seconds left at zero; the rounds below state their clock and send
    // times this way.
    return local_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm};
}

// A report as the service prints it: "REFERENCE" at column 3, so the fax number stands in
// columns 24-39, the status in 40-43 and the completion time in 46-56.
std::string ServiceReport(const std::string& job, const std::string& userFile,
                          const std::vector<std::pair<std::string, std::string>>& destinations) {
    // These counts feed only the summary lines at the top: any status other than SENT, INPR
    // included, counts as cancelled there.
    int sent = 0, cancelled = 0;
    // The conditional picks which counter to bump by reference, so a single pass fills both.
    for (const auto& [number, status] : destinations) (status == "SENT" ? sent : cancelled)++;
    // Every line ends in CR LF, as the service's own reports do, so the parser under test meets
    // the same line ends.
    std::string r = "SOLVANE LUMOFAX FAX TRANSMISSION REPORT\r\n\r\nJob Number     : " + job +
                    "\r\nUser's Filename: " + userFile + "\r\n\r\nSent " + std::to_string(sent) +
                    ",     Cancelled " + std::to_string(cancelled) + "\r\nTotal " +
                    std::to_string(destinations.size()) + "\r\n\r\n  JOB " + job +
                    "                                          PAGE 1 OF 1\r\n\r\n"
                    "  REFERENCE            FAX NUMBER      STAT  DATE  TIME   PGS  NAME\r\n";
    // Destinations are numbered from 1 to build each reference, so the first row of job 20000001
    // is referenced "20000001-0001".
    int n = 0;
    for (const auto& [number, status] : destinations) {
        char ref[32];
        // The 32-byte buffer holds an eight-digit job, the dash, four digits and the terminator
        // with room to spare.
        std::snprintf(ref, sizeof ref, "%s-%04d", job.c_str(), ++n);
        std::string line = "  " + std::string(ref);
        // Padding to 23 characters puts the number at column 24: "  20000001-0001" is 15
        // characters, so 8 spaces follow it.
        line.resize(23, ' ');
        line += number;
        // Padding again to 39 puts the status at column 40 whatever the number's length;
        // "0311234566" reaches column 33, so 6 spaces follow it.
        line.resize(39, ' ');
        // A four-letter status fills columns 40-43, two spaces follow, and the 11-character "10/16
        // 14:35" lands in columns 46-56 as the header comment says.
        line += status + "  10/16 14:35    1";
        r += line + "\r\n";
    }
    // The trailer closes the report after the last destination row.
    return r + "\r\nEND OF REPORT\r\n";
}

// The register line a merge writes for a report of these destinations.
std::string MergedLine(const std::string& job, const std::string& time,
                       const std::vector<std::pair<std::string, std::string>>& destinations,
                       const std::string& code = "WP") {
    // The counting matches ServiceReport's, so a register line and the report for the same
    // destinations agree on sent and cancelled.
    int sent = 0, cancelled = 0;
    for (const auto& d : destinations) (d.second == "SENT" ? sent : cancelled)++;
    // Job 1 of the first test gives "20000001,2015/10/16_14:30,3,1,2,,WP"; the empty sixth field
    // is where the resend line in that test carries the job it resends.
    return job + "," + time + "," + std::to_string(destinations.size()) + "," + std::to_string(sent) + "," +
           std::to_string(cancelled) + ",," + code;
}

// One "name|number" entry per line; 0311234566 is absent, which is why that destination comes back
// without a name further down.
const std::string kDirectory = K("대박상회|0212345670\r\n중앙청과|0212345679\r\n서울상회|0311234567\r\n");

// Reports by job, read as the watch reads report files.
struct Reports {
    // Report text by job number; a job missing from the map reads as a job whose report file is
    // not there.
    std::map<std::string, std::string> byJob;
    // Each job the scan asked for, in order, including jobs that had no report, so a test can
    // check which reports a scan opened.
    std::vector<std::string> read;
    ReportReader Reader() {
        // The lambda holds this, and the view it returns points into byJob, so a Reports must
        // outlive every use of its reader.
        return [this](const std::string& job) -> std::optional<std::string_view> {
            read.push_back(job);
            auto it = byJob.find(job);
            if (it == byJob.end()) return std::nullopt;
            return std::string_view(it->second);
        };
    }
};

// Findings are flattened into plain strings to compare: "late <key>" for a late job, then "<key>
// <fax number>" for each failed destination, in the order the scan returned them.
std::vector<std::string> Keys(const std::vector<NewFailure>& jobs) {
    std::vector<std::string> out;
    for (const auto& f : jobs) {
        if (f.kind == NewFailure::Kind::Late) out.push_back("late " + f.key);
        for (const auto& d : f.destinations) out.push_back(f.key + " " + d.faxNumber);
    }
    return out;
}

}  // namespace

// Each case runs its rounds against one record that grows round by round, as a running watch would
// keep it.
TEST(FailureWatch, WhatIsNewAgainstTheRecordRoundByRound) {
    using D = std::vector<std::pair<std::string, std::string>>;
    // Job 1 has one SENT destination and two failures; in job1Running the third destination is
    // still INPR.
    const D job1 = {{"0212345670", "SENT"}, {"0311234566", "BUSY"}, {"0212345679", "NOFX"}};
    const D job1Running = {{"0212345670", "SENT"}, {"0311234566", "BUSY"}, {"0212345679", "INPR"}};
    const D job2 = {{"0311234567", "NOAN"}};
    const D delivered = {{"0212345670", "SENT"}};
    struct Round {
        std::string registerText;
        std::map<std::string, std::string> reports;
        std::chrono::local_seconds now;
        int lateHours;
        std::vector<std::string> announced;  // Keys() of what the round finds
        // The lines a round adds to the record: an F line per failed destination with the raw
        // number, an S line once a job's report is settled (job, total, sent, cancelled), an L
        // line per late job.
        std::vector<std::string> recordAdded;
        std::vector<std::string> reportsRead;
    };
    struct Case {
        const char* what;
        std::vector<Round> rounds;
    };
    // The clock for most rounds is 18:00, long past the 14:30 send plus two late hours.
    const auto t = At(2015, 10, 16, 18, 0);
    const std::string reg1 = MergedLine("20000001", "2015/10/16_14:30", job1) + "\r\n";
    const std::string regRunning = MergedLine("20000001", "2015/10/16_14:30", job1Running) + "\r\n";
    // A line keyed by the submitted file with nothing yet sent or cancelled stands for a job whose
    // report has not come back; the late cases use it.
    const std::string pending = "WP_151016143025.csv,2015/10/16_14:30,3,0,0,,WP\r\n";
    // Case 1 shows that the S line in the record keeps round 2 from reading the report again; case
    // 2 shows that without it the report is read again and only the newly failed destination is
    // added. In case 3, job 20000003 counts no cancellations and is never read, while 20000005 is
    // read and found missing. In case 5, 14:30 plus 2 hours is 16:30: 16:29 is not late, 16:30 is,
    // and the L line keeps the next day quiet.
    const Case cases[] = {
        {"a failure is announced once; the next round finds nothing and reads no report",
         {{reg1,
           {{"20000001", ServiceReport("20000001", "WP_151016143025.xip", job1)}},
           t,
           2,
           {"20000001 031-123-4566", "20000001 02-1234-5679"},
           {"F,20000001,0311234566", "F,20000001,0212345679", "S,20000001,3,1,2"},
           {"20000001"}},
          {reg1, {{"20000001", ServiceReport("20000001", "WP_151016143025.xip", job1)}}, t, 2, {}, {}, {}}}},
        {"a destination still on its way is no failure until its report says so",
         {{regRunning,
           {{"20000001", ServiceReport("20000001", "WP_151016143025.xip", job1Running)}},
           t,
           2,
           {"20000001 031-123-4566"},
           {"F,20000001,0311234566"},
           {"20000001"}},
          {reg1,
           {{"20000001", ServiceReport("20000001", "WP_151016143025.xip", job1)}},
           t,
           2,
           {"20000001 02-1234-5679"},
           {"F,20000001,0212345679", "S,20000001,3,1,2"},
           {"20000001"}}}},
        {"a job without failures, a resend line and a job without its report file are passed over",
         {{MergedLine("20000003", "2015/10/16_14:30", delivered) +
               "\r\n20000004,2015/10/16_15:00,2,0,0,20000001\r\n" +
               MergedLine("20000005", "2015/10/16_14:30", job2) + "\r\n",
           {{"20000003", ServiceReport("20000003", "WP_151016143000.xip", delivered)}},
           t,
           2,
           {},
           {},
           {"20000005"}}}},
        {"two jobs, the newest first; names from the directory",
         {{reg1 + MergedLine("20000002", "2015/10/16_15:00", job2, "JS") + "\r\n",
           {{"20000001", ServiceReport("20000001", "WP_151016143025.xip", job1)},
            {"20000002", ServiceReport("20000002", "JS_151016150000.xip", job2)}},
           t,
           2,
           {"20000002 031-123-4567", "20000001 031-123-4566", "20000001 02-1234-5679"},
           {"F,20000002,0311234567", "S,20000002,1,0,1", "F,20000001,0311234566", "F,20000001,0212345679",
            "S,20000001,3,1,2"},
           {"20000002", "20000001"}}}},
        {"a job without its report two hours after it was sent is late, once",
         {{pending, {}, At(2015, 10, 16, 16, 29), 2, {}, {}, {}},
          {pending,
           {},
           At(2015, 10, 16, 16, 30),
           2,
           {"late WP_151016143025.csv"},
           {"L,WP_151016143025.csv"},
           {}},
          {pending, {}, At(2015, 10, 17, 9, 0), 2, {}, {}, {}}}},
        {"late hours 0 finds no late job; a send time that cannot be read neither",
         {{pending + "WP_151016143026.csv,2015/10/16_1x:30,3,0,0,,WP\r\n",
           {},
           At(2016, 1, 1, 0, 0),
           0,
           {},
           {},
           {}},
          {"WP_151016143026.csv,2015/10/16_1x:30,3,0,0,,WP\r\n", {}, At(2016, 1, 1, 0, 0), 2, {}, {}, {}}}},
    };
    // A fresh record per case, so cases do not see each other's announcements.
    for (const Case& c : cases) {
        AnnouncedLines record;
        int n = 0;
        for (const Round& r : c.rounds) {
            // Each round gets its own copy of the reports and an empty read log.
            Reports reports{r.reports, {}};
            const FailureScan scan =
                FindNewFailures(r.registerText, reports.Reader(), kDirectory, record, r.now, r.lateHours);
            EXPECT_EQ(Keys(scan.jobs), r.announced) << c.what << ", round " << n;
            EXPECT_EQ(scan.record, r.recordAdded) << c.what << ", round " << n;
            EXPECT_EQ(reports.read, r.reportsRead) << c.what << ", round " << n;
            // The test merges the scan's lines into the record itself, so the next round treats
            // them as already announced.
            record.insert(scan.record.begin(), scan.record.end());
            ++n;
        }
    }
}

TEST(FailureWatch, FindingsCarryTheGridsTextsAndTheListsTimeAndTypeName) {
    const std::string reg =
        MergedLine("20000001", "2015/10/16_14:30",
                   {{"0212345670", "SENT"}, {"0311234566", "BUSY"}, {"0212345679", "NOFX"}}) +
        "\r\n";
    Reports reports{
        {{"20000001",
          ServiceReport("20000001", "WP_151016143025.xip",
                        {{"0212345670", "SENT"}, {"0311234566", "BUSY"}, {"0212345679", "NOFX"}})}},
        {}};
    // An empty record, so everything the report shows as failed is new.
    const auto scan = FindNewFailures(reg, reports.Reader(), kDirectory, {}, At(2015, 10, 16, 18, 0), 2);
    ASSERT_EQ(scan.jobs.size(), 1u);
    const NewFailure& f = scan.jobs[0];
    EXPECT_EQ(f.key, "20000001");
    // The underscore of the register's time field becomes a space.
    EXPECT_EQ(f.sendTime, "2015/10/16 14:30");
    // The WP code on the register line gives this type name.
    EXPECT_EQ(f.typeName, K("판매원표"));
    // The SENT destination is dropped; the two failures keep the report's order.
    ASSERT_EQ(f.destinations.size(), 2u);
    // 0311234566 has no directory entry, so the name stays empty; the number is grouped 3-3-4 for
    // the 031 area and 2-4-4 for 02 below.
    EXPECT_EQ(f.destinations[0].name, "");
    EXPECT_EQ(f.destinations[0].faxNumber, "031-123-4566");
    // Each service status code maps to its own text: BUSY to one, NOFX to another.
    EXPECT_EQ(f.destinations[0].status, K("통화중"));
    EXPECT_EQ(f.destinations[1].name, K("중앙청과"));
    EXPECT_EQ(f.destinations[1].status, K("팩스아님"));
}

TEST(FailureWatch, NoticeTextsAndWhereTheyAreCut) {
    // Builds a failure with the given type and names, every destination on the same number with
    // the same status text.
    auto failed = [](const std::string& job, const std::string& type, std::vector<std::string> names) {
        NewFailure f;
        f.key = job;
        f.sendTime = "2015/10/16 14:30";
        f.typeName = K(type);
        for (auto& n : names) f.destinations.push_back({K(n), "031-123-4566", K("통화중")});
        return f;
    };
    NewFailure late;
    late.kind = NewFailure::Kind::Late;
    late.key = "JS_151016150000.csv";
    late.sendTime = "2015/10/16 15:00";
    late.typeName = K("정산서");
    // A resend has no type, and its one destination has no name.
    NewFailure resend = failed("20000009", "", {""});
    struct Case {
        const char* what;
        std::vector<NewFailure> jobs;
        const char* title;
        const char* body;
    };
    // Seven jobs of one destination each, to pass the limit on lines in the body.
    std::vector<NewFailure> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(failed("2000001" + std::to_string(i), "판매원표", {"대박상회"}));
    // The title counts failed destinations and late jobs separately; the body has one line per job
    // joined by "\n". After three names the rest become a count, 5 names giving 3 shown and 2
    // counted. After five jobs the rest become a count too, 7 giving 5 lines and 2 counted. A
    // missing name falls back to the number, and a missing type drops the type from the line.
    const Case cases[] = {
        {"one job",
         {failed("20000001", "판매원표", {"대박상회", "중앙청과"})},
         "팩스 전송 실패 2곳",
         "판매원표 2015/10/16 14:30 대박상회, 중앙청과"},
        {"a late job", {late}, "팩스 결과 지연 1건", "정산서 2015/10/16 15:00 결과 지연 JS_151016150000.csv"},
        {"both",
         {failed("20000001", "판매원표", {"대박상회"}), late},
         "팩스 전송 실패 1곳, 결과 지연 1건",
         "판매원표 2015/10/16 14:30 대박상회\n정산서 2015/10/16 15:00 결과 지연 JS_151016150000.csv"},
        {"no name in the directory: the fax number; no type on a resend's line",
         {resend},
         "팩스 전송 실패 1곳",
         "2015/10/16 14:30 031-123-4566"},
        {"three names, then the rest counted",
         {failed("20000001", "판매원표", {"가", "나", "다", "라", "마"})},
         "팩스 전송 실패 5곳",
         "판매원표 2015/10/16 14:30 가, 나, 다 외 2곳"},
        {"five jobs, then the rest counted", seven, "팩스 전송 실패 7곳",
         "판매원표 2015/10/16 14:30 대박상회\n판매원표 2015/10/16 14:30 대박상회\n판매원표 2015/10/16 14:30 "
         "대박상회\n판매원표 2015/10/16 14:30 대박상회\n판매원표 2015/10/16 14:30 대박상회\n외 2건"},
    };
    for (const Case& c : cases) {
        const DesktopNotice n = NoticeOf(c.jobs);
        EXPECT_EQ(n.title, c.title) << c.what;
        EXPECT_EQ(n.body, c.body) << c.what;
        // Every notice, whatever it holds, carries the same action label.
        EXPECT_EQ(n.actionLabel, "결과리포트보기") << c.what;
    }
    // Failures count per destination and late jobs per job: seven one-destination jobs give 7, and
    // one late job plus two names give 3.
    EXPECT_EQ(AnnouncedCount(seven), 7u);
    EXPECT_EQ(AnnouncedCount({late, failed("1", "판매원표", {"가", "나"})}), 3u);
}

TEST(FailureWatch, RowsForScriptsOnePerDestinationAndPerLateJob) {
    NewFailure f;
    f.key = "20000001";
    f.sendTime = "2015/10/16 14:30";
    f.typeName = K("판매원표");
    f.destinations = {{"", "031-123-4566", K("통화중")}, {K("중앙청과"), "02-1234-5679", K("팩스아님")}};
    NewFailure late;
    late.kind = NewFailure::Kind::Late;
    late.key = "WP_151016143025.csv";
    late.sendTime = "2015/10/16 14:30";
    late.typeName = K("판매원표");
    using Row = std::array<std::string, 6>;
    const std::vector<Row> want = {
        {"20000001", "2015/10/16 14:30", K("판매원표"), "", "031-123-4566", K("통화중")},
        {"20000001", "2015/10/16 14:30", K("판매원표"), K("중앙청과"), "02-1234-5679", K("팩스아님")},
        {"WP_151016143025.csv", "2015/10/16 14:30", K("판매원표"), "", "", K("결과 지연")},
    };
    // Six columns per row (key, time, type, name, number, status); a failed job gives one row per
    // destination, and a late job gives one row with empty name and number and a fixed status
    // text.
    EXPECT_EQ(WatchRows({f, late}), want);
}

namespace {

// A working folder with a register, its reports and the directory.
struct Folder {
    // Everything lives under a temporary directory; the register and record paths are derived from
    // the working folder and the "kr/demo" string.
    TempDir dir;
    fs::path work = dir / "work";
    fs::path reg = RegisterPath(work, "kr/demo");
    fs::path record = AnnouncedPath(work, "kr/demo");

    // The report folder must exist before reports are written into it, and the directory is
    // written here so every folder has names unless a test removes it.
    Folder() {
        fs::create_directories(ReportFolder(work));
        WriteBytes(DestInfoPath(work), kDirectory);
    }
    // Each job has one SENT destination and one given destination, so its S line reads "2,1,1".
    void AddJob(const std::string& job, const std::string& number, const std::string& status) {
        const std::vector<std::pair<std::string, std::string>> d = {{"0212345670", "SENT"}, {number, status}};
        // The report file is written before its register line is added, so a scan never meets a
        // merged line without its report.
        WriteBytes(ReportFolder(work) / (job + ".txt"), ServiceReport(job, "WP_151016143025.xip", d));
        AddRegisterLine(reg, RegisterLine::Parse(MergedLine(job, "2015/10/16_14:30", d)));
    }
};

}  // namespace

TEST(FailureWatch, TheRecordLivesInTheWorkingFolderAcrossRestarts) {
    Folder f;
    // The record's name and place follow from the working folder and the "kr/demo" string.
    EXPECT_EQ(f.record, f.work / "Report" / "Announced_DEMO.ini");
    f.AddJob("20000001", "0311234566", "BUSY");
    const auto now = At(2015, 10, 16, 18, 0);
    EXPECT_EQ(Keys(AnnounceNewFailures(f.work, f.reg, f.record, now, 2)),
              std::vector<std::string>{"20000001 031-123-4566"});
    // What the record holds on disk: CR LF lines, the F line with the number as the report gives
    // it, and the S line with 2 total, 1 sent, 1 cancelled.
    EXPECT_EQ(ReadBytes(f.record), "F,20000001,0311234566\r\nS,20000001,2,1,1\r\n");
    // A program started again reads what the last one announced.
    EXPECT_TRUE(AnnounceNewFailures(f.work, f.reg, f.record, now, 2).empty());
    f.AddJob("20000002", "0212345679", "NOFX");
    EXPECT_EQ(Keys(AnnounceNewFailures(f.work, f.reg, f.record, now, 2)),
              std::vector<std::string>{"20000002 02-1234-5679"});
    // Nothing new: the record is not written at all.
    const auto written = fs::last_write_time(f.record);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(AnnounceNewFailures(f.work, f.reg, f.record, now, 2).empty());
    EXPECT_EQ(fs::last_write_time(f.record), written);
    // Without a register or a directory nothing fails.
    Folder empty;
    fs::remove(DestInfoPath(empty.work));
    EXPECT_TRUE(AnnounceNewFailures(empty.work, empty.reg, empty.record, now, 2).empty());
}

TEST(FailureWatch, FailuresOnlyTheCaptionCountedStayCountedUntilSeen) {
    Folder f;
    f.AddJob("20000001", "0311234566", "BUSY");
    const auto now = At(2015, 10, 16, 18, 0);
    const auto found = AnnounceNewFailures(f.work, f.reg, f.record, now, 2);
    // Announcing alone adds no unseen lines.
    EXPECT_EQ(UnseenCount(f.record), 0u);
    // The third argument is how long to wait for the record's lock; marking the same findings
    // twice must not add a second line.
    MarkUnseen(f.record, found, 100ms);
    MarkUnseen(f.record, found, 100ms);  // the same failures count once
    EXPECT_EQ(UnseenCount(f.record), 1u);
    // The U line carries the F line's key with the formatted number.
    EXPECT_EQ(ReadBytes(f.record),
              "F,20000001,0311234566\r\nS,20000001,2,1,1\r\nU,F,20000001,031-123-4566\r\n");
    // Kept beside them, they are no new failures.
    EXPECT_TRUE(AnnounceNewFailures(f.work, f.reg, f.record, now, 2).empty());
    {
        // Another program holds the record: the window does not wait long for it.
        FileLock held(FileLock::Beside(f.record), "x", 0ms);
        EXPECT_THROW(ClearUnseen(f.record, 50ms), LockError);
    }
    // The lock held above went out of scope, so clearing now succeeds.
    ClearUnseen(f.record, 100ms);
    EXPECT_EQ(UnseenCount(f.record), 0u);
    // Clearing removes only the U lines and leaves the F and S lines as they were.
    EXPECT_EQ(ReadBytes(f.record), "F,20000001,0311234566\r\nS,20000001,2,1,1\r\n");
    Folder none;
    EXPECT_EQ(UnseenCount(none.record), 0u);
    // With no record file, clearing has nothing to do and must not create one.
    ClearUnseen(none.record, 100ms);
    EXPECT_FALSE(fs::exists(none.record)) << "nothing to clear writes no record";
}

// Programs side by side are forked here, which Windows has not; there the lock under the
// record is checked across processes by the operating-system layer's own tests.
#ifndef _WIN32
TEST(FailureWatch, ProgramsSideBySideAnnounceEachFailureOnceAndTheRegisterLosesNoLine) {
    Folder f;
    // 24 jobs and 4 announcing processes.
    constexpr int kJobs = 24, kProgramsAnnouncing = 4;
    // Every job's report is there before its register line: the lines come one by one, as
    // the fetch merges them, while four programs announce.
    for (int i = 0; i < kJobs; ++i) {
        const std::string job = std::to_string(20000100 + i);
        WriteBytes(
            ReportFolder(f.work) / (job + ".txt"),
            ServiceReport(job, "WP_151016143025.xip", {{"0212345670", "SENT"}, {"0311234566", "BUSY"}}));
    }
    std::vector<pid_t> children;
    for (int p = 0; p < kProgramsAnnouncing; ++p) {
        const fs::path out = f.dir / ("announced." + std::to_string(p));
        // Each child loops over rounds until the parent writes "all-added" or 20 seconds pass,
        // then runs one more round to catch lines added just before the flag, and writes what it
        // announced to its own file.
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::string said;
            int code = 0;
            try {
                const auto deadline = std::chrono::steady_clock::now() + 20s;
                while (std::chrono::steady_clock::now() < deadline && !fs::exists(f.dir / "all-added")) {
                    for (const auto& k :
                         Keys(AnnounceNewFailures(f.work, f.reg, f.record, At(2015, 10, 16, 18, 0), 2)))
                        said += k + "\n";
                }
                for (const auto& k :
                     Keys(AnnounceNewFailures(f.work, f.reg, f.record, At(2015, 10, 16, 18, 0), 2)))
                    said += k + "\n";
            } catch (const std::exception& e) {
                // An exception is written to the child's file and gives exit code 1, which the
                // parent's check below turns into a test failure.
                said += std::string("error ") + e.what() + "\n";
                code = 1;
            }
            // The child ends with _exit, which skips the static destructors and atexit handlers it
            // inherited from the parent.
            WriteBytes(out, said);
            ::_exit(code);
        }
        children.push_back(pid);
    }
    // Lines are added one at a time while the children are scanning, so scans race the register's
    // growth.
    for (int i = 0; i < kJobs; ++i) {
        const std::string job = std::to_string(20000100 + i);
        AddRegisterLine(f.reg,
                        RegisterLine::Parse(MergedLine(job, "2015/10/16_14:30",
                                                       {{"0212345670", "SENT"}, {"0311234566", "BUSY"}})));
    }
    // The flag file tells the children to run their last round and stop.
    WriteBytes(f.dir / "all-added", "");
    // How many times each key was announced, summed over all children.
    std::map<std::string, int> times;
    for (int p = 0; p < kProgramsAnnouncing; ++p) {
        int status = 0;
        ::waitpid(children[static_cast<std::size_t>(p)], &status, 0);
        // Each child must have exited normally with code 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (const auto& line : SplitLines(ReadBytes(f.dir / ("announced." + std::to_string(p)))))
            ++times[line];
    }
    // Each job's failure must have been announced exactly once across all processes; its key is
    // removed so that what remains was announced besides.
    for (int i = 0; i < kJobs; ++i) {
        const std::string key = std::to_string(20000100 + i) + " 031-123-4566";
        EXPECT_EQ(times[key], 1) << key;
        times.erase(key);
    }
    for (const auto& [line, n] : times) ADD_FAILURE() << "announced besides: " << line;
    // All 24 register lines survive the concurrent scans, and the record holds exactly one F and
    // one S line per job.
    EXPECT_EQ(SplitLines(ReadBytes(f.reg)).size(), static_cast<std::size_t>(kJobs));
    EXPECT_EQ(SplitLines(ReadBytes(f.record)).size(), static_cast<std::size_t>(2 * kJobs));
}
#endif

namespace {

// A mailbox holding one report per job.
struct OneReportMailbox : ReportMailbox {
    std::map<std::string, std::string> reports;  // job number -> bytes
    // Makes Connect throw as a refused login would.
    bool refuse = false;
    // The mailbox operations in the order they were called.
    std::vector<std::string> calls;
    void Connect() override {
        calls.push_back("connect");
        if (refuse) throw std::runtime_error("530 login refused");
    }
    std::vector<MailboxListing> List() override {
        calls.push_back("list");
        std::vector<MailboxListing> out;
        // The listing line ends in "mbx" and the job number without its first digit, so job
        // 20000001 is listed as "mbx0000001".
        for (const auto& [job, bytes] : reports)
            out.push_back({"-rw-r--r-- 1 J" + job + " lumofax 1 Oct 16 14:36 mbx" + job.substr(1),
                           bytes.size(), std::chrono::year_month_day{std::chrono::year{2015} / 10 / 16}});
        return out;
    }
    void Retrieve(const std::string& name, const fs::path& local) override {
        calls.push_back("retr " + name);
        // Reverses the listing name: dropping "mbx" and putting "2" in front gives the job number
        // back; at() throws for any other name.
        WriteBytes(local, reports.at("2" + name.substr(3)));
    }
    // Deleting does nothing, so the reports stay in the mailbox from round to round.
    void Delete(const std::string&) override {}
    void Disconnect() override { calls.push_back("quit"); }
};

}  // namespace

TEST(FailureWatch, ARoundFetchesMergesAndAnnouncesAndWaitsForNoSend) {
    Folder f;
    // Two submissions still waiting for results: the WP file with 2 destinations, matching report
    // 20000001's filename, and a JS file sent at 10:00 with 1 destination.
    AddRegisterLine(f.reg, SubmissionLine("WP_151016143025.csv", 2));
    AddRegisterLine(f.reg, SubmissionLine("JS_151016100000.csv", 1));
    OneReportMailbox mailbox;
    mailbox.reports["20000001"] =
        ServiceReport("20000001", "WP_151016143025.xip", {{"0212345670", "SENT"}, {"0212345679", "NOFX"}});
    // By position: working folder, register, record, the mailbox date, a fixed clock of 18:00, 2
    // late hours, no wait for a send, and no cancel check.
    WatchRoundInput in{
        f.work, f.reg, f.record, std::chrono::year{2015} / 10 / 16, [] { return At(2015, 10, 16, 18, 0); },
        2,      0ms,   {}};

    {
        // A send holds the working folder: the round waits for it no longer than asked,
        // and touches neither the mailbox nor the register.
        FileLock send = submit::LockSubmissions(f.work, 0ms);
        const std::string before = ReadBytes(f.reg);
        // The round may wait 100 ms for the send before giving up.
        in.sendWait = 100ms;
        const auto out = RunWatchRound(mailbox, in);
        EXPECT_TRUE(out.sendRunning);
        // The round gave up before any mailbox call, any register change or any record write.
        EXPECT_TRUE(mailbox.calls.empty());
        EXPECT_EQ(ReadBytes(f.reg), before);
        EXPECT_FALSE(fs::exists(f.record));
    }
    {
        // The mailbox refuses the login: failures already merged would still be announced,
        // but no job is late for want of a fetch.
        mailbox.refuse = true;
        const auto out = RunWatchRound(mailbox, in);
        EXPECT_FALSE(out.sendRunning);
        EXPECT_FALSE(out.fetch.connected);
        // The streamed key only adds to the message when the expectation fails.
        EXPECT_TRUE(out.found.empty()) << Keys(out.found)[0];
        mailbox.refuse = false;
    }
    {
        // A round the caller cancels announces nothing.
        const auto out =
            RunWatchRound(mailbox, {f.work, f.reg, f.record, std::chrono::year{2015} / 10 / 16,
                                    [] { return At(2015, 10, 16, 18, 0); }, 2, 0ms, [] { return true; }});
        EXPECT_TRUE(out.cancelled);
        EXPECT_TRUE(out.found.empty());
    }
    // This round merges job 20000001 over the WP submission and announces its NOFX destination.
    // The JS job, at 10:00 plus 2 hours giving 12:00, is before 18:00 and so is late.
    const auto out = RunWatchRound(mailbox, in);
    EXPECT_EQ(out.fetch.merged, std::vector<std::string>{"20000001"});
    EXPECT_EQ(Keys(out.found),
              (std::vector<std::string>{"20000001 02-1234-5679", "late JS_151016100000.csv"}));
    // Once the record holds both, a further round finds nothing new.
    EXPECT_TRUE(RunWatchRound(mailbox, in).found.empty());
}

TEST(WatchSettings, StoredValuesAndTheirDefaults) {
    struct MemoryStore : RegistryStore {
        std::optional<RegValues> values;
        // The key path is ignored; the store holds a single set of values.
        std::optional<RegValues> ReadKey(std::string_view) override { return values; }
        // Each written value replaces one whose name compares the same, or is appended otherwise,
        // so existing order is kept.
        void WriteValues(std::string_view, const RegValues& v) override {
            if (!values) values.emplace();
            for (const auto& [name, value] : v) {
                bool replaced = false;
                for (auto& [n, old] : *values)
                    if (SameRegistryName(n, name)) old = value, replaced = true;
                if (!replaced) values->emplace_back(name, value);
            }
        }
    };
    struct Case {
        const char* what;
        std::optional<RegValues> stored;
        int minutes, lateHours;
    };
    // Defaults are 10 minutes and 2 hours. A stored 0 minutes is taken as given, while a text
    // where a number belongs and a late hours of 100000 both fall back to the defaults.
    const Case cases[] = {
        {"no key", std::nullopt, 10, 2},
        {"no values of its own", RegValues{{"SOLVANE ID", RegValue::Str("demo")}}, 10, 2},
        {"both stored",
         RegValues{{"OruFax ReportWatchMinutes", RegValue::Dword(0)},
                   {"OruFax ReportLateHours", RegValue::Dword(5)}},
         0, 5},
        {"a text where a number belongs, and a number out of range",
         RegValues{{"OruFax ReportWatchMinutes", RegValue::Str("5")},
                   {"OruFax ReportLateHours", RegValue::Dword(100000)}},
         10, 2},
    };
    for (const Case& c : cases) {
        MemoryStore store;
        // Each case starts from its own stored values, or from no key at all.
        store.values = c.stored;
        const WatchSettings s = ReadWatchSettings(store);
        EXPECT_EQ(s.minutes, c.minutes) << c.what;
        EXPECT_EQ(s.lateHours, c.lateHours) << c.what;
    }
    MemoryStore store;
    store.values = RegValues{{"SOLVANE ID", RegValue::Str("demo")}};
    // Storing keeps the unrelated value first and appends the two settings in this order, with the
    // numbers as given.
    StoreWatchSettings(store, {30, 4});
    ASSERT_EQ(store.values->size(), 3u);
    EXPECT_EQ((*store.values)[0].second.text, "demo");
    EXPECT_EQ((*store.values)[1].first, "OruFax ReportWatchMinutes");
    EXPECT_EQ((*store.values)[1].second.number, 30u);
    EXPECT_EQ((*store.values)[2].first, "OruFax ReportLateHours");
    EXPECT_EQ((*store.values)[2].second.number, 4u);
}
