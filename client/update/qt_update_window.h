#pragma once
// The program update in the window program: the version check at the main window's first
// activation, and the update window ("업데이트") that downloads the signed installer with a
// progress bar and a cancel button, starts it and ends the program.
#include <QDialog>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "client/shell/startup.h"
#include "client/update/update_rules.h"
#include "platform/transfer_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orufax {

class TOruFaxMainForm;
namespace net {
class VerifiedInstaller;
}

class TOruFaxUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TOruFaxUpdateForm(ShellContext& shell, QWidget* parent = nullptr);

    // How a verified installer is started (the checked file, current directory; an empty
    // text when it runs) and how the end of the program is asked for. The program's
    // defaults: a detached start of the checked file without arguments or shell, and the
    // main window's end request.
    using Starter = std::function<std::string(const net::VerifiedInstaller&, const std::filesystem::path&)>;
    void SetStarter(Starter start) { start_ = std::move(start); }
    void SetEndRequest(std::function<void()> requestEnd) { requestEnd_ = std::move(requestEnd); }
    // The folder the installer is started in (the program's current directory).
    void SetStartFolder(std::filesystem::path folder) { startFolder_ = std::move(folder); }
    // The release the check offered, from its signed manifest: the installer must be that
    // one. Without it the window downloads nothing and reports the failure.
    void SetOffer(std::optional<update::UpdateManifest> offer) { offer_ = std::move(offer); }

    // Handlers, named after their control and event, so each is found under its control's name.
    void FormActivate();
    void Edt_CancelClick();

    bool Downloading() const { return downloading_; }

    QLabel* Label1;
    QProgressBar* ProgressBar;
    QPushButton* Edt_Cancel;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Figures from the transfer's worker thread, shown on the window's thread.
    void QueueProgress(std::uint64_t done, std::uint64_t total);
    void ShowProgress();

    ShellContext& shell_;
    Starter start_;
    std::function<void()> requestEnd_;
    std::filesystem::path startFolder_;
    std::optional<update::UpdateManifest> offer_;
    net::CancelFlag cancel_;
    bool activationDone_ = false;
    bool downloading_ = false;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> progressQueued_{false};
};

// The version check, once, at the main window's first activation: the shared HTTP
// client's read time-out set to 5000 ms (and left so), an old installer removed, the
// version file read, and on a higher number that the signed manifest names too, the
// question and then the update window. Every failure of the check is silent.
void RunUpdateCheck(TOruFaxMainForm& mainForm, TOruFaxUpdateForm& updateForm);

// Makes the main window run RunUpdateCheck at its first activation.
void InstallUpdateCheck(TOruFaxMainForm& mainForm, TOruFaxUpdateForm& updateForm);

}  // namespace orufax
