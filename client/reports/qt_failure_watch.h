#pragma once
// The report watch of the window program: a timer that starts a round of the watch
// (client/reports/failure_watch.h) in the background, on a thread of its own, so that the
// window never waits for the mailbox; what a round finds goes to the desktop as a notice,
// and where no notification service runs, the count of failures not yet seen goes to the
// main window's caption. Closing the program cancels a running round.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "client/reports/desktop_notice.h"
#include "client/reports/failure_watch.h"
#include "client/shell/startup.h"

namespace orufax::net {
class CancelFlag;
}

namespace orufax {

class FailureWatch : public QObject {
    Q_OBJECT
public:
    // What the watch asks of the main window.
    struct Host {
        std::function<bool()> reportWindowOpen;
        // Opens the report window on a job: its job number, or a late job's submission name.
        std::function<void(const std::string& job)> openReport;
        // The count of announced failures the clerk has not seen (0: none).
        std::function<void(std::size_t unseen)> showUnseen;
    };

    FailureWatch(ShellContext& shell, reports::DesktopNotifier& notifier, Host host,
                 QObject* parent = nullptr);
    ~FailureWatch() override;

    // Starts the rounds at the stored interval; the first one comes after at most
    // FirstRoundDelay(). An interval of 0 starts none.
    void Start();
    // The stored values changed: the next round is set anew from them.
    void Reschedule();
    // A round now, unless one runs, the report window is open or no account is set. False
    // when none was started.
    bool RunRound();
    // Cancels a running round and waits for it to end; no round starts after it.
    void Stop();
    // The report window opens: a running round is cancelled (the window fetches itself),
    // and the failures count as seen.
    void ReportWindowOpened();

    bool RoundRunning() const { return worker_.joinable(); }
    bool TimerActive() const { return timer_.isActive(); }
    std::chrono::milliseconds TimerInterval() const { return std::chrono::milliseconds(timer_.interval()); }
    std::size_t Unseen() const { return unseen_; }
    // The wait before the first round, and before another try when a round could not run
    // (a send held the folder, the report window was open).
    void SetFirstRoundDelay(std::chrono::milliseconds delay) { firstDelay_ = delay; }
    std::chrono::milliseconds FirstRoundDelay() const { return firstDelay_; }

signals:
    // A round ended (cancelled, left out or done), after its notice was handed on.
    void RoundEnded();

private:
    // The window waits no longer than this for a round that holds the record.
    static constexpr std::chrono::milliseconds kRecordWait{1000};
    std::filesystem::path RecordPath() const;
    void Finished(const reports::WatchRoundOutcome& out);
    void Announce(const std::vector<reports::NewFailure>& found);
    void ScheduleNext(bool soon);

    ShellContext& shell_;
    reports::DesktopNotifier& notifier_;
    Host host_;
    QTimer timer_;
    std::thread worker_;
    std::shared_ptr<net::CancelFlag> cancel_;
    std::chrono::milliseconds firstDelay_{std::chrono::minutes(1)};
    std::size_t unseen_ = 0;
    bool stopped_ = false;
};

}  // namespace orufax
