/*
 * Holds the send machinery the fax pages share. It builds uploaders from a replaceable factory,
 * with FTP at the active endpoints as the default. It builds duplicate guards that all reuse one
 * digest object, and asks per file before a repeat send. It takes the working folder's submission
 * lock while keeping the window responsive. It drives the main window's progress panel, including
 * hooks that a transfer thread can call. Callers take the lock with LockWorkingFolder and get
 * upload hooks from ProgressHooks; those hooks only post to the bar from the transfer thread.
 */
#include "client/submit/qt_fax_sending.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <iostream>

#include "client/core/errors.h"
#include "client/shell/page_host.h"
#include "client/submit/submit_rules.h"
#include "platform/endpoints.h"
#include "platform/ftp_fax_uploader.h"
#include "platform/sodium_digest.h"

namespace orufax {

namespace {
// The default factory: an FTP uploader at the endpoints active at the moment of the call, set up
// from the given settings.
std::unique_ptr<submit::FaxUploader> FtpUploader(const Settings& s) {
    return std::make_unique<net::FtpFaxUploader>(net::ActiveEndpoints(), s);
}
}  // namespace

// Parented to the main window, so Qt deletes it with the window; the digest is made once and
// shared by every guard built here.
FaxSending::FaxSending(PageHost& form)
    : QObject(form.Window()),
      form_(form),
      uploaders_(FtpUploader),
      digest_(std::make_unique<net::Sha256FileDigest>()) {
    setObjectName("FaxSending");
}

std::unique_ptr<submit::DuplicateGuard> FaxSending::NewDuplicateGuard() const {
    // Each guard holds the digest by reference and must not outlive this object.
    return std::make_unique<submit::DuplicateGuard>(form_.shell().workDir, *digest_, duplicateClock_);
}

std::vector<bool> FaxSending::AskAboutDuplicates(submit::DuplicateGuard& guard,
                                                 const std::vector<std::filesystem::path>& converted,
                                                 const std::vector<std::string>& documents) {
    Dialogs& dialogs = *form_.shell().dialogs;
    // Every file starts allowed and is turned off only by an answer other than Yes; e.g. three
    // files where only the second was sent before and the user says No give {true, false, true}.
    std::vector<bool> go(converted.size(), true);
    for (std::size_t i = 0; i < converted.size(); ++i) {
        std::optional<submit::SentRecord> earlier;
        try {
            earlier = guard.EarlierSend(converted[i]);
        } catch (const std::exception& e) {
            // Only failures IsExpectedFailure accepts are shown and absorbed; any other exception
            // leaves this method and the answers so far are lost.
            if (!IsExpectedFailure(e)) throw;
            dialogs.Show(submit::msg::DuplicateCheckFailed(e.what()));
            // Stops at the first failed lookup, so the message appears once and every remaining
            // file stays allowed.
            break;
        }
        if (earlier && dialogs.Show(submit::msg::AskDuplicate(*earlier, documents[i])) != MsgResult::Yes)
            go[i] = false;
    }
    return go;
}

void FaxSending::TellRecordFailure(const submit::UploadOutcome& outcome) {
    // An empty recordFailure means the record was written; nothing is printed.
    if (outcome.recordFailure.empty()) return;
    std::cerr << "OruFax: the files sent could not be recorded for the duplicate check: "
              << outcome.recordFailure << std::endl;
}

void FaxSending::SetUploaderFactory(UploaderFactory uploaders) {
    // An empty factory puts the FTP default back, so NewUploader always has something to call.
    uploaders_ = uploaders ? std::move(uploaders) : UploaderFactory(FtpUploader);
}

void FaxSending::ShowProgress(const QString& label, int maximum) {
    const ProgressPanel& p = form_.Progress();
    p.Label_Progress->setText(label);
    p.JvXPProgressBar->setRange(0, maximum);
    p.JvXPProgressBar->setValue(0);
    p.Panel_Progress->show();
    p.Panel_Progress->raise();
    // Draws the panel at once, before the caller next blocks or pumps events.
    p.Panel_Progress->repaint();
}

void FaxSending::HideProgress() { form_.Progress().Panel_Progress->hide(); }

void FaxSending::ShowUploadPanel() {
    const ProgressPanel& p = form_.Progress();
    p.JvXPProgressBar->setValue(0);
    p.Panel_Progress->show();
    p.Panel_Progress->raise();
}

void FaxSending::PumpWait(std::chrono::milliseconds wait) {
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    loop.exec();
}

std::optional<FileLock> FaxSending::LockWorkingFolder(const std::vector<QWidget*>& hold) {
    ShellContext& shell = form_.shell();
    bool waiting = false;
    std::vector<QPointer<QWidget>> disabled;
    // LockSubmissions calls this each time it must wait. The first call disables the enabled
    // widgets of hold and shows the waiting panel; later calls only wait. A lock got at once never
    // calls it and changes nothing on screen.
    auto pause = [&](std::chrono::milliseconds wait) {
        if (!waiting) {
            waiting = true;
            for (QWidget* w : hold)
                if (w->isEnabled()) {
                    w->setEnabled(false);
                    // Only widgets disabled here are re-enabled later, through QPointer so one
                    // deleted during the pumped wait is skipped.
                    disabled.emplace_back(w);
                }
            ShowProgress(submit::kWaitingForFolder, 0);
        }
        PumpWait(wait);
    };
    std::optional<FileLock> lock;
    std::string why;
    bool busy = false;
    try {
        lock.emplace(submit::LockSubmissions(shell.workDir, lockWait_, pause));
    } catch (const LockError& e) {
        why = e.what();
        // TimedOut tells another program's hold past lockWait_ apart from a lock file that could
        // not be made; each gets its own message below.
        busy = e.TimedOut();
    }
    if (waiting) {
        HideProgress();
        for (auto& w : disabled)
            if (w) w->setEnabled(true);
    }
    if (!lock) {
        if (busy)
            shell.dialogs->Show(submit::msg::FolderBusy(why));
        else
            shell.dialogs->ShowError(why);  // the lock file cannot be made: not another program's doing
    }
    return lock;
}

std::string FaxSending::NotRegistered(const submit::UploadOutcome& outcome,
                                      const std::filesystem::path& temp) {
    std::string text;
    for (const auto& n : outcome.unregistered) text += n + "\r\n";
    return "작업 기록에 남지 않은 파일 (" + temp.string() + " 에 남겨 두었습니다):\r\n" + text +
           outcome.failure;
}

submit::UploadHooks FaxSending::ProgressHooks(std::uintmax_t totalBytes) {
    QProgressBar* bar = form_.Progress().JvXPProgressBar;
    QLabel* label = form_.Progress().Label_Progress;
    bar->setMinimum(0);
    submit::UploadHooks hooks;
    // Sets the bar's range to the total bytes, clamped to INT32_MAX because QProgressBar takes
    // int: 3,000,000,000 bytes give a maximum of 2147483647.
    hooks.connected = [bar, label, totalBytes] {
        bar->setMaximum(totalBytes > static_cast<std::uintmax_t>(INT32_MAX) ? INT32_MAX
                                                                            : static_cast<int>(totalBytes));
        label->setText(submit::kSending);
    };
    hooks.fileStarted = [bar](std::size_t) { bar->setValue(0); };
    // Runs on the transfer thread, so it only clamps the count and queues setValue to the bar's
    // thread; the min keeps a count past a clamped maximum inside the range.
    hooks.progress = [bar](std::uint64_t done, std::uint64_t) {
        int value = done > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(done);
        QMetaObject::invokeMethod(
            bar, [bar, value] { bar->setValue(std::min(value, bar->maximum())); }, Qt::QueuedConnection);
        return true;
    };
    hooks.uploaded = [label] { label->setText(submit::kSentLabel); };
    return hooks;
}

}  // namespace orufax
