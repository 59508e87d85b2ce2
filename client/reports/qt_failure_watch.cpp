#include "client/reports/qt_failure_watch.h"

#include <QPointer>
#include <cstdio>

#include "client/core/errors.h"
#include "client/core/job_register.h"
#include "client/core/local_clock.h"
#include "client/core/working_folder.h"
#include "client/reports/watch_settings.h"
#include "platform/endpoints.h"
#include "platform/ftp_list.h"
#include "platform/ftp_report_mailbox.h"
#include "platform/transfer_progress.h"

namespace orufax {

FailureWatch::FailureWatch(ShellContext& shell, reports::DesktopNotifier& notifier, Host host,
                           QObject* parent)
    : QObject(parent), shell_(shell), notifier_(notifier), host_(std::move(host)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!RunRound()) ScheduleNext(true);
    });
}

FailureWatch::~FailureWatch() { Stop(); }

std::filesystem::path FailureWatch::RecordPath() const {
    return reports::AnnouncedPath(shell_.workDir, shell_.settings.ID);
}

void FailureWatch::Start() {
    stopped_ = false;
    // Failures a run before this one could only count in its caption, and that were not
    // seen, are counted again.
    try {
        unseen_ = reports::UnseenCount(RecordPath());
    } catch (const Error&) {
        unseen_ = 0;  // a record that cannot be read counts none here
    }
    if (unseen_ > 0 && host_.showUnseen) host_.showUnseen(unseen_);
    const auto s = reports::ReadWatchSettings(*shell_.store);
    if (s.minutes == 0) {
        timer_.stop();
        return;
    }
    timer_.start(std::min<std::chrono::milliseconds>(firstDelay_, std::chrono::minutes(s.minutes)));
}

void FailureWatch::Reschedule() {
    if (stopped_) return;
    if (RoundRunning()) return;  // the round's end sets the next one from the new values
    ScheduleNext(false);
}

void FailureWatch::ScheduleNext(bool soon) {
    if (stopped_) return;
    const auto s = reports::ReadWatchSettings(*shell_.store);
    if (s.minutes == 0) {
        timer_.stop();
        return;
    }
    const std::chrono::milliseconds interval = std::chrono::minutes(s.minutes);
    timer_.start(soon ? std::min(firstDelay_, interval) : interval);
}

bool FailureWatch::RunRound() {
    if (stopped_ || RoundRunning() || (host_.reportWindowOpen && host_.reportWindowOpen())) return false;
    const Settings settings = shell_.settings;
    if (settings.ID.empty() || settings.PW.empty()) return false;
    net::Endpoints endpoints = net::Endpoints::BuiltIn();
    try {
        endpoints = net::ActiveEndpoints();
    } catch (const net::EndpointsError&) {
        return false;  // said at the start; a background check says nothing more
    }
    const auto stored = reports::ReadWatchSettings(*shell_.store);
    auto cancel = std::make_shared<net::CancelFlag>();
    cancel_ = cancel;
    const auto today = net::LocalToday();
    reports::WatchRoundInput in{shell_.workDir,
                                RegisterPath(shell_.workDir, settings.ID),
                                reports::AnnouncedPath(shell_.workDir, settings.ID),
                                today,
                                LocalNow,
                                stored.lateHours,
                                std::chrono::milliseconds(0),  // a send runs: this round is left out
                                [cancel] { return cancel->cancelled(); }};
    worker_ = std::thread([this, in = std::move(in), endpoints, settings, cancel] {
        reports::WatchRoundOutcome out;
        try {
            // The round's transfers see the flag: a close of the program ends them.
            net::ThreadCancelScope scope(*cancel);
            net::FtpReportMailbox mailbox(endpoints, settings, in.today);
            out = reports::RunWatchRound(mailbox, in);
        } catch (const std::exception& e) {
            // A background check fails silently; a fault of the program is still told.
            if (!IsExpectedFailure(e)) std::fprintf(stderr, "OruFax: %s\n", InternalFaultText(e).c_str());
            out.failure = e.what();
        }
        QMetaObject::invokeMethod(
            this, [this, out] { Finished(out); }, Qt::QueuedConnection);
    });
    return true;
}

void FailureWatch::Finished(const reports::WatchRoundOutcome& out) {
    if (worker_.joinable()) worker_.join();
    if (stopped_) return;
    if (!out.cancelled && !out.found.empty()) Announce(out.found);
    ScheduleNext(out.sendRunning || out.cancelled);
    emit RoundEnded();
}

void FailureWatch::Announce(const std::vector<reports::NewFailure>& found) {
    const std::string first = found.front().key;
    QPointer<FailureWatch> self(this);
    notifier_.Show(
        reports::NoticeOf(found),
        [self, found, record = RecordPath()](bool shown) {
            if (!self || shown) return;
            // No notification service: the caption keeps the count until the report
            // window is opened, also across a restart.
            try {
                reports::MarkUnseen(record, found, kRecordWait);
                self->unseen_ = reports::UnseenCount(record);
            } catch (const Error&) {
                self->unseen_ +=
                    reports::AnnouncedCount(found);  // this run's caption counts them all the same
            }
            if (self->host_.showUnseen) self->host_.showUnseen(self->unseen_);
        },
        [self, first] {
            if (self && self->host_.openReport) self->host_.openReport(first);
        });
}

void FailureWatch::ReportWindowOpened() {
    if (cancel_) cancel_->Cancel();
    try {
        reports::ClearUnseen(RecordPath(), kRecordWait);
    } catch (const Error&) {
        // Left in the record, the count comes back at the next start; this run's caption
        // is cleared all the same.
    }
    unseen_ = 0;
    if (host_.showUnseen) host_.showUnseen(0);
}

void FailureWatch::Stop() {
    stopped_ = true;
    timer_.stop();
    if (cancel_) cancel_->Cancel();
    // Its transfers see the flag within a second; the round then ends without announcing.
    if (worker_.joinable()) worker_.join();
}

}  // namespace orufax
