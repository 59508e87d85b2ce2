/*
 * Runs one report fetch against a ReportMailbox. It connects and lists the mailbox, then turns
 * each listing line into a job number and a mailbox file name. It downloads the report into the
 * working folder until the report's size matches the listed one, and queues the report's summary
 * for the register. Queued summaries go into one MergeReportsIntoRegister call before any mailbox
 * file is deleted, and once more at the end. Every mailbox call goes through the caller's Blocking
 * wrapper, and each step is reported through the optional hooks and recorded in the returned
 * FetchOutcome.
 */
#include "client/reports/report_fetch.h"

#include "client/core/atomic_file.h"
#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/reports/report_detail.h"
#include "client/reports/report_merge.h"

namespace orufax::reports {

// A "J" as the last byte of the line gives an empty string, and one near the end gives fewer than
// 8 bytes.
std::string MailboxJobNumber(std::string_view raw) {
    const auto j = raw.find('J');
    return std::string(j == std::string_view::npos ? raw.substr(0, 8) : raw.substr(j + 1, 8));
}

// The name keeps its "mbx" prefix, since the 10 bytes start at the mark itself.
std::string MailboxFileName(std::string_view raw) {
    const auto m = raw.find("mbx");
    return std::string(m == std::string_view::npos ? raw.substr(0, 10) : raw.substr(m, 10));
}

// Negative when `date` lies after `today`. For example, the 1st and the 11th of one month give 10,
// the age at which ReportUpdate deletes.
long AgeInDays(std::chrono::year_month_day date, std::chrono::year_month_day today) {
    return (std::chrono::sys_days{today} - std::chrono::sys_days{date}).count();
}

std::string fetch_text::Receiving(std::size_t index, std::size_t count) {
    return "리포트(" + std::to_string(index) + "/" + std::to_string(count) + ")를 받고 있습니다.";
}

bool IsUsableServiceName(std::string_view name) {
    // "a..b" is refused too. The loop refuses bytes under 0x20 (NUL included), DEL and both
    // slashes; bytes from 0x80 up pass.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

namespace {

// A missing file counts as 0, so it never matches a listed size and is downloaded. A file that
// exists but cannot be measured throws, and the run's outer catch ends the loop.
std::uint64_t SizeOrZero(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec) return size;
    if (std::filesystem::exists(file, ec))
        throw std::filesystem::filesystem_error("cannot measure", file, ec);
    return 0;
}

}  // namespace

FetchOutcome ReportUpdate(ReportMailbox& mailbox, const std::filesystem::path& workDir,
                          const std::filesystem::path& registerPath, std::chrono::year_month_day today,
                          const FetchHooks& hooks, const Blocking& blockOr) {
    const Blocking block = blockOr ? blockOr : Blocking([](const std::function<void()>& f) { f(); });
    auto status = [&](const std::string& text) {
        if (hooks.status) hooks.status(text);
    };
    FetchOutcome out;
    status(fetch_text::kConnecting);
    try {
        block([&] { mailbox.Connect(); });
    } catch (const std::exception& e) {
        // Nothing in the register or working folder has been touched yet; `connected` stays false.
        status(fetch_text::kConnectFailed);
        out.failure = e.what();
        try {
            block([&] { mailbox.Disconnect(); });
        } catch (const std::exception&) {
            // The connection never came up; closing what is left changes nothing.
        }
        return out;
    }
    out.connected = true;

    // Merges wait in memory and go into the register together: one read and one write of
    // a large register instead of one per report. They are written before any mailbox file
    // is deleted, so a report is always either merged or still in the mailbox.
    std::vector<std::pair<std::string, ReportSummary>> pending;
    // `pending` is cleared only after the write returned, so a write that throws keeps the
    // summaries queued for the final flush. `merged` lists every queued job, whether or not it
    // changed the register.
    auto flush = [&] {
        if (pending.empty()) return;
        MergeReportsIntoRegister(registerPath, pending);
        for (const auto& [job, summary] : pending) out.merged.push_back(job);
        pending.clear();
    };
    auto merge = [&](const std::string& job, const std::filesystem::path& file) {
        pending.emplace_back(job, ReadReportSummary(ReadFileBytes(file)));
    };

    try {
        EnsureRegister(registerPath);
        RemoveLeftDownloads(registerPath.parent_path());
        status(fetch_text::kListing);
        std::vector<MailboxListing> entries;
        block([&] { entries = mailbox.List(); });
        out.entries = entries.size();
        if (hooks.progressMaximum) hooks.progressMaximum(static_cast<long>(entries.size()) - 1);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (hooks.progress) hooks.progress(static_cast<long>(i));
            // A stop leaves this entry and the later ones untouched; merges already queued are
            // still written by the final flush.
            if (hooks.stopRequested && hooks.stopRequested()) {
                out.stopped = true;
                break;
            }
            status(fetch_text::Receiving(i + 1, entries.size()));
            const MailboxListing& entry = entries[i];
            const std::string job = MailboxJobNumber(entry.raw);
            const std::string name = MailboxFileName(entry.raw);
            // The job number also becomes the first field of a register line.
            if (!IsUsableJobNumber(job) || !IsUsableServiceName(name)) {
                out.refused.push_back(entry.raw);
                continue;
            }
            const auto file = ReportFilePath(workDir, job);
            // `complete` needs a listed size. For example, a listed 2048 and a local file of 2048
            // bytes merge with no download.
            auto complete = [&](std::uint64_t size) { return entry.size && *entry.size == size; };
            std::uint64_t have = SizeOrZero(file);
            bool gone = false;
            if (complete(have)) {
                merge(job, file);
            } else {
                // The first pass always downloads; the second merges what is now complete
                // or downloads once more.
                for (int pass = 0; pass < 2 && !gone; ++pass) {
                    if (complete(have)) {
                        merge(job, file);
                    } else {
                        try {
                            // Every successful download is recorded, so a job fetched on both
                            // passes appears twice in `downloaded`.
                            block([&] { mailbox.Retrieve(name, file); });
                        } catch (const MailboxFileGone&) {
                            // Its report is in the register already, through the run that
                            // removed it.
                            gone = true;
                            break;
                        }
                        out.downloaded.push_back(job);
                        have = SizeOrZero(file);
                    }
                }
            }
            if (gone) {
                out.gone.push_back(name);
                continue;
            }
            // For example, a file dated the 1st with today the 11th is 10 days old. The queued
            // merges are written first; if that write throws, Delete is never reached. An entry
            // without a date is never deleted.
            if (entry.date && AgeInDays(*entry.date, today) >= 10) {
                flush();
                block([&] { mailbox.Delete(name); });
                out.deleted.push_back(name);
            }
        }
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    // Runs after a finished, stopped or failed loop alike.
    try {
        flush();
    } catch (const std::exception& e) {
        // A failure from the loop is kept rather than replaced by this one.
        if (out.failure.empty()) out.failure = e.what();
    }
    status(fetch_text::kDone);
    try {
        block([&] { mailbox.Disconnect(); });
    } catch (const std::exception&) {
        // Every report is handled; a failing QUIT changes nothing.
    }
    return out;
}

}  // namespace orufax::reports
