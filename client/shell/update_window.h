#pragma once
// The program update in the window program: the version check at the main window's first
// activation, and the update window ("업데이트") that downloads the signed installer with a
// progress bar and a cancel button, starts it and ends the program.
#include <QDialog>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "client/shell/startup.h"
#include "platform/transfer_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orufax {

class TOruFaxMainForm;

class TOruFaxUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TOruFaxUpdateForm(ShellContext& shell, QWidget* parent = nullptr);

    // How a verified installer is started (program, current directory; an empty text when
    // it runs) and how the end of the program is asked for. The program's defaults: a
    // detached start without arguments or shell, and the main window's end request.
    using Starter = std::function<std::string(const std::filesystem::path&, const std::filesystem::path&)>;
    void SetStarter(Starter start) { start_ = std::move(start); }
    void SetEndRequest(std::function<void()> requestEnd) { requestEnd_ = std::move(requestEnd); }
    // The folder the installer is started in (the program's current directory).
    void SetStartFolder(std::filesystem::path folder) { startFolder_ = std::move(folder); }

    // Handlers, named as the design names them.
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
    net::CancelFlag cancel_;
    bool activationDone_ = false;
    bool downloading_ = false;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> progressQueued_{false};
};

// The version check, once, at the main window's first activation: the shared HTTP
// client's read time-out set to 5000 ms (and left so), an old installer removed, the
// version file read, and on a higher number the question and then the update window.
// Every failure of the check is silent.
void RunUpdateCheck(TOruFaxMainForm& mainForm, TOruFaxUpdateForm& updateForm);

// Makes the main window run RunUpdateCheck at its first activation.
void InstallUpdateCheck(TOruFaxMainForm& mainForm, TOruFaxUpdateForm& updateForm);

}  // namespace orufax
