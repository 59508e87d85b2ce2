/*
 * Hands out job reports in order from a ring of kAhead slots, where job j always uses slot j %
 * kAhead. A slot is filled either by the thread in Run or by Take itself. Both claim jobs through
 * `claimed_` under one mutex, and `held_` bounds how far ahead either may claim. A slot is
 * therefore refilled only once the taker has moved past the job it held.
 */
#include "client/reports/report_prefetch.h"

#include "client/reports/sheet_rows.h"

namespace orufax::reports {

ReportPrefetch::ReportPrefetch(const std::filesystem::path& reportFolder, const std::vector<JobListRow>& rows)
    : reports_(reportFolder), rows_(rows), thread_([this] { Run(); }) {}

// `stop_` releases a reader waiting for room; join then waits out any file still being read.
ReportPrefetch::~ReportPrefetch() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::optional<std::string_view> ReportPrefetch::Take(std::size_t i) {
    std::unique_lock lock(mutex_);
    // Moving `held_` to i frees the slots of earlier jobs, so a waiting reader may claim again.
    held_ = i;
    if (readerWaits_) changed_.notify_all();
    // Nobody has claimed job i yet: the taker reads it into `own_`, and the thread goes on from i
    // + 1.
    if (claimed_ <= i) {
        claimed_ = i + 1;
        lock.unlock();
        return Read(i, own_);
    }
    Slot& slot = slots_[i % kAhead];
    while (slot.done != i + 1) {
        // Its file is being read: rather than wait, read one further ahead, as the thread does.
        if (claimed_ < rows_.size() && claimed_ < held_ + kAhead) {
            const std::size_t j = claimed_++;
            lock.unlock();
            Fill(j);
            lock.lock();
            slots_[j % kAhead].done = j + 1;
            continue;
        }
        takerWaits_ = true;
        changed_.wait(lock, [&] { return slot.done == i + 1; });
        takerWaits_ = false;
    }
    if (slot.error) std::rethrow_exception(slot.error);
    if (!slot.present) return std::nullopt;
    // The view stays valid until the next Take, since this slot can be refilled only after `held_`
    // moves past i.
    return std::string_view(slot.bytes.data(), slot.size);
}

std::size_t ReportPrefetch::ReadAhead() const {
    std::lock_guard lock(mutex_);
    return readAhead_;
}

std::optional<std::string_view> ReportPrefetch::Read(std::size_t job, std::string& buffer) const {
    if (!sheet::MayHaveReport(rows_[job].cells[7])) return std::nullopt;
    return reports_.ReadIfPresent(rows_[job].cells[7] + ".txt", buffer);
}

void ReportPrefetch::Fill(std::size_t job) {
    Slot& slot = slots_[job % kAhead];
    try {
        const std::optional<std::string_view> bytes = Read(job, slot.bytes);
        slot.present = bytes.has_value();
        slot.size = bytes ? bytes->size() : 0;
        slot.error = nullptr;
    } catch (...) {
        // Handed on to the taker, who throws it at this job, as reading in order would.
        slot.error = std::current_exception();
    }
}

void ReportPrefetch::Run() {
    for (;;) {
        std::size_t j;
        {
            // Job j's slot was job (j - kAhead)'s: it is free once that one is done with.
            std::unique_lock lock(mutex_);
            // For example, with `held_` at 3, claims may reach job 18; job 19 would need slot 3,
            // which still holds job 3.
            if (!stop_ && claimed_ < rows_.size() && claimed_ >= held_ + kAhead) {
                readerWaits_ = true;
                changed_.wait(lock, [&] { return stop_ || claimed_ < held_ + kAhead; });
                readerWaits_ = false;
            }
            if (stop_ || claimed_ >= rows_.size()) return;
            j = claimed_++;
        }
        Fill(j);
        bool wake;
        {
            std::lock_guard lock(mutex_);
            slots_[j % kAhead].done = j + 1;
            ++readAhead_;
            wake = takerWaits_;
        }
        if (wake) changed_.notify_all();
    }
}

}  // namespace orufax::reports
