#pragma once
// Reads the jobs' report files on a thread of its own, in order and a few files ahead of the
// one who takes them: opening and reading thousands of small files is about half of a long
// sheet's time, and none of it needs to wait for the lines of the file before. A file that
// the thread has not begun when it is wanted is read by the taker itself, and a taker whose
// file is still being read reads one further ahead instead of waiting: the two share the
// reading whenever the lines are made sooner than the files are read.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/reports/job_list.h"

namespace orufax::reports {

class ReportPrefetch {
public:
    // The reports of `rows` (kept by reference: they must outlive this) in `reportFolder`.
    ReportPrefetch(const std::filesystem::path& reportFolder, const std::vector<JobListRow>& rows);
    ~ReportPrefetch();
    ReportPrefetch(const ReportPrefetch&) = delete;
    ReportPrefetch& operator=(const ReportPrefetch&) = delete;

    // Job i's report (nullopt when it has none), valid until the next call; jobs are taken
    // in order. Throws what reading it threw (FileError), whichever of the two read it.
    std::optional<std::string_view> Take(std::size_t i);

    // Files read by the thread so far (not by the taker).
    std::size_t ReadAhead() const;

private:
    static constexpr std::size_t kAhead = 16;
    struct Slot {
        std::string bytes;
        std::size_t size = 0;
        std::size_t done = 0;  // the job read into it, + 1
        bool present = false;
        std::exception_ptr error;
    };

    std::optional<std::string_view> Read(std::size_t job, std::string& buffer) const;
    // Reads job `job`'s report into its slot, which the caller has claimed.
    void Fill(std::size_t job);
    void Run();

    FolderFileReader reports_;
    const std::vector<JobListRow>& rows_;
    Slot slots_[kAhead];
    std::string own_;  // the taker's own reading
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t held_ = 0;     // the job the taker holds; those before it are done with
    std::size_t claimed_ = 0;  // jobs taken up for reading, by either
    std::size_t readAhead_ = 0;
    bool stop_ = false;
    // A wake-up is a system call: only when one of the two waits.
    bool readerWaits_ = false, takerWaits_ = false;
    std::thread thread_;  // last: it starts once all the above is made
};

}  // namespace orufax::reports
