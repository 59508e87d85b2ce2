// Reports read ahead on a thread of their own: each job gets its own report's bytes, in
// order, whether the thread or the taker read it, and a report that cannot be read fails
// at its own job.
#include "client/reports/report_prefetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/core/errors.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::reports;
using orufax::test::TempDir;
using orufax::test::WriteBytes;

namespace {

constexpr std::size_t kJobs = 60;

std::string Key(std::size_t j) { return std::to_string(30000000 + j); }

// Job j: every fifth has no report file, job 13 waits under its submission file's name (no
// report to read), jobs 40 and 47 are folders where their report should be; the rest have
// reports of their own sizes.
struct Reports {
    TempDir dir;
    std::vector<JobListRow> rows;

    Reports() {
        for (std::size_t j = 0; j < kJobs; ++j) {
            JobListRow row;
            row.cells[7] = j == 13 ? "WP_070105150011.csv" : Key(j);
            rows.push_back(row);
            if (j == 40 || j == 47)
                std::filesystem::create_directory(dir.path() / (Key(j) + ".txt"));
            else if (j % 5 != 0 && j != 13)
                WriteBytes(dir.path() / (Key(j) + ".txt"), Bytes(j));
        }
    }
    static std::string Bytes(std::size_t j) { return "report " + Key(j) + "\r\n" + std::string(j * 97, 'x'); }
    static bool HasReport(std::size_t j) { return j % 5 != 0 && j != 13; }
};

// How many files the thread may read before the taker has taken `taken`: sixteen past the
// one the taker holds.
std::size_t Room(std::size_t taken) { return std::min((taken == 0 ? 0 : taken - 1) + 16, kJobs); }

// Waits, a while at most, until the thread has read `n` files.
void WaitForReadAhead(const ReportPrefetch& prefetch, std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (prefetch.ReadAhead() < n && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(ReportPrefetch, EachJobGetsItsOwnReportAndTheFirstFailureIsItsJobs) {
    Reports r;
    // "ahead": the thread has read every file before it is taken; "at once": taken as fast
    // as it goes, the taker reading what the thread has not begun.
    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "ahead" : "at once");
        ReportPrefetch prefetch(r.dir.path(), r.rows);
        for (std::size_t j = 0; j < 40; ++j) {
            SCOPED_TRACE(j);
            if (ahead) WaitForReadAhead(prefetch, Room(j));
            const auto bytes = prefetch.Take(j);
            if (!Reports::HasReport(j)) {
                EXPECT_FALSE(bytes.has_value());
                continue;
            }
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(*bytes, Reports::Bytes(j));
        }
        if (ahead) EXPECT_GE(prefetch.ReadAhead(), 41u);
        try {
            prefetch.Take(40);
            ADD_FAILURE() << "job 40's folder read as a report";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(Key(40) + ".txt"), std::string::npos) << e.what();
        }
    }
}

// Dropped halfway, with the thread waiting for room or still reading, it stops.
TEST(ReportPrefetch, DroppedBeforeTheEnd) {
    Reports r;
    for (const std::size_t taken : {0u, 1u, 20u}) {
        ReportPrefetch prefetch(r.dir.path(), r.rows);
        for (std::size_t j = 0; j < taken; ++j) prefetch.Take(j);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_LE(prefetch.ReadAhead(), Room(taken)) << "files read ahead without room for them";
    }
}
