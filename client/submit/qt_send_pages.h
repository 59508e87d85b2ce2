#pragma once
// The sending side of the main window's fax pages: the send buttons of the two
// single-file pages and the whole folder page (its list, tabs, folder picker, pop-up
// delete and batch send). Rules live in submit_rules and upload; this class reads the
// controls, calls them and shows what they return.
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "client/submit/upload.h"

class QWidget;

namespace orufax {

class TOruFaxMainForm;
struct Settings;

class FaxSendPages : public QObject {
    Q_OBJECT
public:
    using UploaderFactory = std::function<std::unique_ptr<submit::FaxUploader>(const Settings&)>;

    // Connects the controls; `uploaders` makes the client for the submission host (the
    // FTP client at the active endpoints when empty).
    explicit FaxSendPages(TOruFaxMainForm& form, UploaderFactory uploaders = {});

    void Btn_SendFaxClick();
    void Btn_SendFax1Click();
    void GetFileList();
    void JvTabBarTabSelected(int index);
    void Btn_OpenFolderClick();
    void Btn_FolderRefreshClick();
    void JvPM_DeleteFileClick();

    // How long a send waits for another program to finish sending from the working folder.
    void SetSubmissionLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

private:
    void ShowProgress(const QString& label, int maximum);
    void HideProgress();
    void SetBatchPageEnabled(bool enabled);
    // The hooks that move the progress display; the transfer thread only posts values.
    submit::UploadHooks ProgressHooks(std::function<void()> connected);
    void PumpWait(int milliseconds);
    // The working folder's submission lock. While another program holds it, the progress
    // panel says so, `hold` stay disabled and events go on; past the wait (or when the lock
    // file cannot be made) the user is told and nothing comes back.
    std::optional<FileLock> LockWorkingFolder(const std::vector<QWidget*>& hold);

    TOruFaxMainForm& form_;
    UploaderFactory uploaders_;
    std::chrono::milliseconds lockWait_ = submit::kSubmissionLockWait;
    // A send (single file or batch) is under way. Its waits let clicks through, and a
    // second send meanwhile would share "Temp" and the question with it: it is refused.
    bool sending_ = false;
};

// Installs the sending side on a main window (the window owns it).
FaxSendPages* InstallFaxSendPages(TOruFaxMainForm& form, FaxSendPages::UploaderFactory uploaders = {});

}  // namespace orufax
