#pragma once
// What the two fax pages' send buttons share: the client for the submission host, the
// working folder's turn, the progress panel's display of an upload, and the mark that
// a send is under way (a send on one page refuses a second one on either page).
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "client/core/file_lock.h"
#include "client/submit/upload.h"

class QWidget;

namespace orufax {

class PageHost;
struct Settings;

class FaxSending : public QObject {
    Q_OBJECT
public:
    using UploaderFactory = std::function<std::unique_ptr<submit::FaxUploader>(const Settings&)>;

    explicit FaxSending(PageHost& form);

    // Makes the client for the submission host (the FTP client at the active endpoints
    // unless another factory is set).
    std::unique_ptr<submit::FaxUploader> NewUploader(const Settings& settings) const {
        return uploaders_(settings);
    }
    void SetUploaderFactory(UploaderFactory uploaders);
    // How long a send waits for another program to finish sending from the working folder.
    void SetSubmissionLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

    // The duplicate check of one send, over the working folder's record of sent files.
    std::unique_ptr<submit::DuplicateGuard> NewDuplicateGuard() const;
    // The clock of that check (tests set another; empty: the system's).
    void SetDuplicateClock(submit::DuplicateGuard::Clock clock) { duplicateClock_ = std::move(clock); }
    // Asks, for every file of `converted` whose bytes this folder sent in the last 24 hours,
    // whether to send it again (`documents[i]` names the document it came from); true for a
    // file that may go. When the earlier sends cannot be looked at, the user is told once
    // and every file may go.
    std::vector<bool> AskAboutDuplicates(submit::DuplicateGuard& guard,
                                         const std::vector<std::filesystem::path>& converted,
                                         const std::vector<std::string>& documents);
    // What the record of sent files could not do after an upload: written to standard
    // error, as the send itself went through and the boxes say so.
    static void TellRecordFailure(const submit::UploadOutcome& outcome);

    // Holds the "a send is under way" mark for as long as a send handler runs, however it
    // ends. A send handler that finds Busy() true does nothing: its waits let clicks
    // through, and a second send would share "Temp" and the question with the first.
    class UnderWay {
    public:
        explicit UnderWay(FaxSending& s) : s_(s) { s_.sending_ = true; }
        ~UnderWay() { s_.sending_ = false; }
        UnderWay(const UnderWay&) = delete;
        UnderWay& operator=(const UnderWay&) = delete;

    private:
        FaxSending& s_;
    };
    bool Busy() const { return sending_; }

    void ShowProgress(const QString& label, int maximum);
    void HideProgress();
    // The panel shown for an upload: bar at zero, label as it was.
    void ShowUploadPanel();
    // The hooks that move the progress display during an upload of `totalBytes`; the
    // transfer thread only posts values.
    submit::UploadHooks ProgressHooks(std::uintmax_t totalBytes);
    // Waits with the event loop running.
    static void PumpWait(std::chrono::milliseconds wait);
    // The working folder's submission lock. While another program holds it, the progress
    // panel says so, `hold` stay disabled and events go on; past the wait (or when the lock
    // file cannot be made) the user is told and nothing comes back.
    std::optional<FileLock> LockWorkingFolder(const std::vector<QWidget*>& hold);
    // What the box says of files that reached the service without a register line.
    static std::string NotRegistered(const submit::UploadOutcome& outcome, const std::filesystem::path& temp);

private:
    PageHost& form_;  // the main window, as far as a page sees it
    UploaderFactory uploaders_;
    std::unique_ptr<submit::ContentDigest> digest_;
    submit::DuplicateGuard::Clock duplicateClock_;
    std::chrono::milliseconds lockWait_ = submit::kSubmissionLockWait;
    bool sending_ = false;
};

}  // namespace orufax
