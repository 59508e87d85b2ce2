/*
 * Connects the main window's send buttons, folder tab bar, folder picker, refresh button and
 * delete action to FaxSendPages. It carries out two kinds of send: one picked file from the
 * association or service page, and a batch of the selected files from the folder list. Both follow
 * one path: check settings, take the working folder's submission lock, convert with
 * ConvertFaxFile, confirm, upload through the factory's uploader with progress hooks, release the
 * lock, then report and remove files. The sending_ flag, held by SendUnderWay, turns away a second
 * send from either handler while one runs.
 */
#include "client/submit/qt_send_pages.h"

#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include "client/shell/errors.h"
#include "client/convert/converter.h"
#include "client/reports/job_register.h"
#include "client/shell/file_lock.h"
#include "client/shell/main_window.h"
#include "client/shell/qt_text.h"
#include "client/submit/submit_rules.h"
#include "platform/endpoints.h"
#include "platform/ftp_fax_uploader.h"
#include "platform/qt/blocking_call.h"

namespace orufax {

namespace {

std::filesystem::path PathOf(const QString& text) { return std::filesystem::path(text.toStdString()); }

std::string Utf8Label(const QString& text) { return text.toStdString(); }

// What the box says of files that reached the service without a register line.
std::string NotRegistered(const submit::UploadOutcome& outcome, const std::filesystem::path& temp) {
    std::string text;
    // Each unregistered name sits on its own CRLF-ended line, under a heading naming the folder
    // they were left in, followed by the upload's failure text.
    for (const auto& n : outcome.unregistered) text += n + "\r\n";
    return "작업 기록에 남지 않은 파일 (" + temp.string() + " 에 남겨 두었습니다):\r\n" + text + outcome.failure;
}

// Holds the "a send is under way" mark for as long as a send handler runs, however it ends.
class SendUnderWay {
public:
    // Raised on construction and lowered in the destructor, so every return and any exception out
    // of a send handler clears it.
    explicit SendUnderWay(bool& flag) : flag_(flag) { flag_ = true; }
    ~SendUnderWay() { flag_ = false; }
    SendUnderWay(const SendUnderWay&) = delete;
    SendUnderWay& operator=(const SendUnderWay&) = delete;

private:
    bool& flag_;
};

}  // namespace

// The form owns the pages object through Qt parenting and deletes it; an empty factory is accepted
// and replaced in the constructor.
FaxSendPages* InstallFaxSendPages(TOruFaxMainForm& form, FaxSendPages::UploaderFactory uploaders) {
    auto* pages = new FaxSendPages(form, std::move(uploaders));
    pages->setParent(&form);
    return pages;
}

FaxSendPages::FaxSendPages(TOruFaxMainForm& form, UploaderFactory uploaders)
    : form_(form), uploaders_(std::move(uploaders)) {
    setObjectName("FaxSendPages");
    // Without a factory, each send builds an FTP uploader from the endpoints active at that
    // moment.
    if (!uploaders_) {
        uploaders_ = [](const Settings& s) -> std::unique_ptr<submit::FaxUploader> {
            return std::make_unique<net::FtpFaxUploader>(net::ActiveEndpoints(), s);
        };
    }
    connect(form.Btn_SendFax, &QPushButton::clicked, this, [this] { Btn_SendFaxClick(); });
    // Both single-file send buttons share one handler, which picks its controls from the form's
    // current page.
    connect(form.Btn_SendFax2, &QPushButton::clicked, this, [this] { Btn_SendFaxClick(); });
    connect(form.Btn_SendFax1, &QPushButton::clicked, this, [this] { Btn_SendFax1Click(); });
    connect(form.JvTabBar, &QTabBar::currentChanged, this, [this](int index) {
        // currentChanged reports -1 when no tab is current; that index has no folder and is
        // ignored.
        if (index >= 0) JvTabBarTabSelected(index);
    });
    connect(form.Btn_OpenFolder, &QPushButton::clicked, this, [this] { Btn_OpenFolderClick(); });
    connect(form.Btn_FolderRefresh, &QPushButton::clicked, this, [this] { Btn_FolderRefreshClick(); });
    connect(form.JvPM_DeleteFile, &QAction::triggered, this, [this] { JvPM_DeleteFileClick(); });
    // The form rebuilds the folder list through this filler whenever it needs the list redone.
    form.SetFileListFiller([this] { GetFileList(); });
}

void FaxSendPages::ShowProgress(const QString& label, int maximum) {
    form_.Label_Progress->setText(label);
    form_.JvXPProgressBar->setRange(0, maximum);
    form_.JvXPProgressBar->setValue(0);
    form_.Panel_Progress->show();
    form_.Panel_Progress->raise();
    // Draws the panel at once, before the caller next blocks or pumps events.
    form_.Panel_Progress->repaint();
}

void FaxSendPages::HideProgress() { form_.Panel_Progress->hide(); }

// A nested event loop: the window keeps painting and taking clicks during the wait, which is why
// the send handlers check sending_ and disable their buttons.
void FaxSendPages::PumpWait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

std::optional<FileLock> FaxSendPages::LockWorkingFolder(const std::vector<QWidget*>& hold) {
    ShellContext& shell = form_.shell();
    bool waiting = false;
    std::vector<QPointer<QWidget>> disabled;
    // The first wait disables the enabled widgets of hold and shows the waiting panel; later waits
    // only pump events. A lock got at once never calls this.
    auto pause = [&](std::chrono::milliseconds wait) {
        if (!waiting) {
            waiting = true;
            for (QWidget* w : hold)
                if (w->isEnabled()) {
                    w->setEnabled(false);
                    // Only widgets disabled here are re-enabled, through QPointer so one deleted
                    // meanwhile is skipped.
                    disabled.emplace_back(w);
                }
            ShowProgress(submit::kWaitingForFolder, 0);
        }
        PumpWait(static_cast<int>(wait.count()));
    };
    std::optional<FileLock> lock;
    std::string why;
    bool busy = false;
    try {
        lock.emplace(submit::LockSubmissions(shell.workDir, lockWait_, pause));
    } catch (const LockError& e) {
        why = e.what();
        // A timeout means another sender kept the folder past lockWait_; anything else means the
        // lock file could not be made, and each case gets its own message.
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
    // An empty optional means the user has already been told and the send must stop.
    return lock;
}

submit::UploadHooks FaxSendPages::ProgressHooks(std::function<void()> connected) {
    submit::UploadHooks hooks;
    // The caller supplies connected, since only it knows the byte total for the bar's maximum.
    hooks.connected = std::move(connected);
    QProgressBar* bar = form_.JvXPProgressBar;
    hooks.fileStarted = [bar](std::size_t) { bar->setValue(0); };
    // Runs on the transfer thread: it clamps the byte count to int and queues setValue to the
    // bar's thread, kept within the maximum.
    hooks.progress = [bar](std::uint64_t done, std::uint64_t) {
        int value = done > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(done);
        QMetaObject::invokeMethod(bar, [bar, value] { bar->setValue(std::min(value, bar->maximum())); },
                                  Qt::QueuedConnection);
        return true;
    };
    QLabel* label = form_.Label_Progress;
    hooks.uploaded = [label] { label->setText(submit::kSentLabel); };
    return hooks;
}

void FaxSendPages::Btn_SendFaxClick() {
    // A click that arrives during a pumped wait or an upload returns here; the flag goes up on the
    // next line and comes down on any return below.
    if (sending_) return;
    SendUnderWay underWay(sending_);
    ShellContext& shell = form_.shell();
    if (!form_.CheckSettingsBeforeSending()) return;
    const int page = form_.CurrentPage();
    // Page 0 is the association form and uses Edt_File, Memo, Btn_SendFax and Btn_ExitFax0; any
    // other page uses the service form's controls.
    const bool first = page == 0;
    QLineEdit* field = first ? form_.Edt_File : form_.Edt_File2;
    QPlainTextEdit* preview = first ? form_.Memo : form_.Memo2;
    QPushButton* send = first ? form_.Btn_SendFax : form_.Btn_SendFax2;
    QPushButton* exit = first ? form_.Btn_ExitFax0 : form_.Btn_ExitFax2;
    std::filesystem::path source = PathOf(field->text());
    // The page is stored as the document form before the file check, so it is kept even when the
    // send stops here; CountDestinations reads it back below.
    shell.settings.FaxFileType = page;
    std::error_code ec;
    // With an error code, is_regular_file returns false instead of throwing, so a missing,
    // unreadable or empty path gives the same message.
    if (field->text().isEmpty() || !std::filesystem::is_regular_file(source, ec)) {
        shell.dialogs->Show(submit::msg::NoSourceFile());
        return;
    }
    // Held from the conversion to the register line, so that no other sender of this
    // folder gets the same submission name.
    std::optional<FileLock> folderLock = LockWorkingFolder({send, exit});
    // A failed lock has already shown its message and re-enabled send and exit.
    if (!folderLock) return;

    convert::ConvertRequest request;
    request.source = source;
    request.workDir = shell.workDir;
    request.documentForm = page;
    request.documentType = shell.documentType;
    request.folderTab = form_.JvTabBar->currentIndex();
    request.registerPath = RegisterPath(shell.workDir, shell.settings.ID);
    convert::ConvertResult converted;
    int count = 0;
    try {
        converted = convert::ConvertFaxFile(request);
        // The subject arrives in CP949 and is decoded for the label; the confirmation reads the
        // label, so without a subject the label keeps its earlier text.
        if (converted.subject) form_.Label_Type->setText(FromCp949(*converted.subject));
        // An incomplete conversion leaves nothing to send; returning drops the folder lock through
        // its destructor.
        if (!converted.completed) {
            shell.dialogs->ShowError(source.string() + ": 변환된 데이터가 없습니다.");
            return;
        }
        count = submit::CountDestinations(converted.path, shell.settings.FaxFileType);
    } catch (const std::exception& e) {
        // Any exception from conversion or counting ends the send with its message, and the lock
        // goes with the return.
        ShowCaught(*shell.dialogs, e);
        return;
    }

    if (shell.dialogs->Show(submit::msg::ConfirmSingle(Utf8Label(form_.Label_Type->text()), count)) !=
        MsgResult::Ok) {
        // Declining removes only the converted file; the source and the field stay.
        std::filesystem::remove(converted.path, ec);
        return;
    }

    // The panel shows with the bar at zero and the label as it was; the connected hook sets the
    // range later.
    form_.JvXPProgressBar->setValue(0);
    form_.Panel_Progress->show();
    form_.Panel_Progress->raise();
    send->setEnabled(false);
    exit->setEnabled(false);
    // Undoes the panel and button changes; every return below calls it.
    auto restore = [&] {
        HideProgress();
        send->setEnabled(true);
        exit->setEnabled(true);
    };

    std::unique_ptr<submit::FaxUploader> uploader;
    std::uintmax_t size = 0;
    try {
        // Making the uploader and sizing the converted file are the steps that may throw here;
        // either ends the send with the panel hidden and the buttons enabled again.
        uploader = uploaders_(shell.settings);
        size = std::filesystem::file_size(converted.path);
    } catch (const std::exception& e) {
        restore();
        ShowCaught(*shell.dialogs, e);
        return;
    }
    form_.JvXPProgressBar->setMinimum(0);
    // On connection the bar's maximum becomes the file size, clamped to int: a 5,000,000-byte file
    // gives a range of 0 to 5000000.
    auto hooks = ProgressHooks([this, size] {
        form_.JvXPProgressBar->setMaximum(size > static_cast<std::uintmax_t>(INT32_MAX) ? INT32_MAX
                                                                                        : static_cast<int>(size));
        form_.Label_Progress->setText(submit::kSending);
    });
    // SendOne uploads the converted file and writes its line to the register; its blocking steps
    // go through RunBlockingVoid.
    auto outcome = submit::SendOne(*uploader, converted.path, count, RegisterPath(shell.workDir, shell.settings.ID),
                                   hooks, [](const std::function<void()>& call) { platform::RunBlockingVoid(call); });
    folderLock.reset();  // registered: other senders need not wait for the boxes below

    using Stage = submit::UploadOutcome::Stage;
    // A failed connection and a failed upload show the same message and leave the field, preview,
    // source and converted file as they were.
    if (outcome.stage == Stage::NotConnected || outcome.stage == Stage::UploadFailed) {
        shell.dialogs->Show(submit::msg::ConnectFailed());
    } else {
        if (outcome.stage == Stage::Done) {
            shell.dialogs->Show(submit::msg::Sent());
            // The source goes only after a fully recorded send, and only with FaxFileDelete set;
            // removal errors are ignored through ec.
            if (shell.settings.FaxFileDelete) std::filesystem::remove(source, ec);
            std::filesystem::remove(converted.path, ec);
        } else {
            // The fax is at the service but not in the register: the source and the
            // converted file stay, so that the job can still be found and recorded.
            shell.dialogs->Show(
                submit::msg::SentButAfterwardsFailed(NotRegistered(outcome, converted.path.parent_path())));
        }
        // The field and preview are cleared after any send that reached the service, recorded in
        // the register or not.
        field->clear();
        preview->clear();
    }
    restore();
}

void FaxSendPages::GetFileList() {
    ShellContext& shell = form_.shell();
    // The list is filled only when the stored document form is 1; for any other form the list
    // keeps what it shows.
    if (shell.settings.FaxFileType != 1) return;
    form_.ListBox->clear();
    // No value means the folder could not be listed; the user is told and the list stays empty.
    auto names = submit::ListFolder(PathOf(form_.Edt_Dir->text()), shell.settings.FaxFileEXT);
    if (!names) {
        shell.dialogs->Show(submit::msg::FolderMissing());
        return;
    }
    for (const auto& n : *names) form_.ListBox->addItem(QString::fromStdString(n));
}

void FaxSendPages::JvTabBarTabSelected(int index) {
    // Each tab maps to a folder under the configured Folder; the list is rebuilt for it.
    form_.Edt_Dir->setText(QString::fromStdString(submit::TabFolder(form_.shell().settings.Folder, index).string()));
    GetFileList();
}

void FaxSendPages::Btn_OpenFolderClick() {
    // A cancelled picker leaves the folder field as it was; the list is rebuilt either way.
    if (auto dir = form_.shell().dialogs->PickFolder(form_.Edt_Dir->text().toStdString()))
        form_.Edt_Dir->setText(QString::fromStdString(*dir));
    GetFileList();
}

void FaxSendPages::Btn_FolderRefreshClick() { GetFileList(); }

void FaxSendPages::JvPM_DeleteFileClick() {
    ShellContext& shell = form_.shell();
    QList<QListWidgetItem*> selected = form_.ListBox->selectedItems();
    if (selected.isEmpty()) {
        shell.dialogs->Show(submit::msg::NothingToDelete());
        return;
    }
    std::filesystem::path folder = PathOf(form_.Edt_Dir->text());
    // Walks from the last row up, so takeItem never shifts a row not yet visited.
    for (int row = form_.ListBox->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = form_.ListBox->item(row);
        if (!item->isSelected()) continue;
        std::error_code ec;
        // A file that cannot be removed still leaves the list here; the rebuild below shows it
        // again.
        std::filesystem::remove(folder / item->text().toStdString(), ec);
        delete form_.ListBox->takeItem(row);
    }
    GetFileList();
}

void FaxSendPages::SetBatchPageEnabled(bool enabled) {
    // Switches every direct child of the batch page except Panel2.
    for (QWidget* w : form_.JvStandardPage_Fax1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != form_.Panel2) w->setEnabled(enabled);
}

void FaxSendPages::Btn_SendFax1Click() {
    // A click during another send's waits returns here; the flag guards both send handlers.
    if (sending_) return;
    SendUnderWay underWay(sending_);
    ShellContext& shell = form_.shell();
    if (!form_.CheckSettingsBeforeSending()) return;
    QListWidget* list = form_.ListBox;
    if (list->selectedItems().isEmpty()) {
        shell.dialogs->Show(submit::msg::NoCurrentItem());
        form_.Btn_SendFax1->setEnabled(true);
        form_.Btn_ExitFax1->setEnabled(true);
        return;
    }
    const auto registerPath = RegisterPath(shell.workDir, shell.settings.ID);
    // The batch's converted files are gathered in the working folder's Temp subfolder.
    const auto temp = shell.workDir / "Temp";
    // Held from emptying "Temp" to the register lines: another sender's files in "Temp"
    // are never removed, and no two senders get one submission name.
    std::vector<QWidget*> page;
    // The page's direct children other than Panel2 stay disabled while the lock is awaited.
    for (QWidget* w : form_.JvStandardPage_Fax1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != form_.Panel2) page.push_back(w);
    std::optional<FileLock> folderLock = LockWorkingFolder(page);
    if (!folderLock) return;
    try {
        // The register must be ready before Temp is emptied or anything converted; an exception
        // stops the batch with its message.
        EnsureRegister(registerPath);
    } catch (const std::exception& e) {
        ShowCaught(*shell.dialogs, e);
        return;
    }
    // Removes csv files already in Temp before this batch adds its own.
    submit::DeleteFilesByMask(temp, "*.csv");

    // The batch is what the page shows now. The waits below let clicks through, and a
    // refresh, a tab or a settings save rebuilds the list meanwhile: no item is kept, only
    // names, and the folder, form and tab are those of the click.
    struct Chosen {
        int row;
        std::string name;
    };
    std::vector<Chosen> chosen;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected()) chosen.push_back({row, list->item(row)->text().toStdString()});
    const std::filesystem::path folder = PathOf(form_.Edt_Dir->text());
    const int documentForm = shell.settings.FaxFileType;
    const int documentType = shell.documentType;
    const int folderTab = form_.JvTabBar->currentIndex();
    // During conversion the bar runs from 0 to the number of chosen files.
    ShowProgress(submit::kConverting, static_cast<int>(chosen.size()));
    std::vector<std::filesystem::path> converted;
    std::vector<std::string> convertedSources;  // the names of the files they came from
    for (const Chosen& file : chosen) {
        convert::ConvertRequest request;
        request.source = folder / file.name;
        request.workDir = shell.workDir;
        request.documentForm = documentForm;
        request.documentType = documentType;
        request.folderTab = folderTab;
        request.registerPath = registerPath;
        convert::ConvertResult result;
        try {
            result = convert::ConvertFaxFile(request);
        } catch (const std::exception& e) {
            // The batch ends here; the panel does not stay up with the conversion text.
            HideProgress();
            ShowCaught(*shell.dialogs, e);
            return;
        }
        if (result.subject) form_.Label_Type->setText(FromCp949(*result.subject));
        form_.JvXPProgressBar->setValue(std::min(file.row, form_.JvXPProgressBar->maximum()));
        form_.JvXPProgressBar->repaint();
        // The submission file names carry the second of conversion: keep them apart.
        PumpWait(1000);
        std::string lower = result.path.string();
        // A lower-cased copy makes the test ignore letter case: a path ending in OUT.CSV counts.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A file counts only when conversion completed and its whole path contains .csv.
        if (result.completed && lower.find(".csv") != std::string::npos) {
            converted.push_back(result.path);
            convertedSources.push_back(file.name);
        } else if (PathOf(form_.Edt_Dir->text()) == folder) {
            for (QListWidgetItem* item : list->findItems(QString::fromStdString(file.name), Qt::MatchExactly))
                item->setSelected(false);
        }
    }
    HideProgress();
    // With nothing converted the user is told and the batch ends.
    if (converted.empty()) {
        shell.dialogs->Show(submit::msg::NothingConverted());
        return;
    }
    // Declining removes every csv in Temp, the batch's converted files among them.
    if (shell.dialogs->Show(submit::msg::ConfirmBatch()) != MsgResult::Ok) {
        submit::DeleteFilesByMask(temp, "*.csv");
        SetBatchPageEnabled(true);
        return;
    }

    std::unique_ptr<submit::FaxUploader> uploader;
    std::uintmax_t total = 0;
    try {
        uploader = uploaders_(shell.settings);
        // The summed sizes set the bar's range for the upload; a size that cannot be read ends the
        // batch with its message.
        for (const auto& c : converted) total += std::filesystem::file_size(c);
    } catch (const std::exception& e) {
        ShowCaught(*shell.dialogs, e);
        return;
    }
    // From here the page stays disabled until the final SetBatchPageEnabled(true).
    SetBatchPageEnabled(false);
    form_.JvXPProgressBar->setValue(0);
    form_.Panel_Progress->show();
    form_.Panel_Progress->raise();
    form_.JvXPProgressBar->setMinimum(0);
    // Three files of 1,000, 2,000 and 3,000 bytes give a range of 0 to 6000; a larger total stops
    // at INT32_MAX.
    auto hooks = ProgressHooks([this, total] {
        form_.JvXPProgressBar->setMaximum(total > static_cast<std::uintmax_t>(INT32_MAX) ? INT32_MAX
                                                                                         : static_cast<int>(total));
        form_.Label_Progress->setText(submit::kSending);
    });
    // SendBatch gets the converted files in conversion order and the form captured at the click,
    // not the current settings.
    auto outcome = submit::SendBatch(*uploader, converted, documentForm, registerPath, hooks,
                                     [](const std::function<void()>& call) { platform::RunBlockingVoid(call); });
    folderLock.reset();  // registered: other senders need not wait for the boxes below
    using Stage = submit::UploadOutcome::Stage;
    // Done and AfterUpload both reached the service; only Done removes sources, and AfterUpload's
    // box names what stayed in Temp.
    switch (outcome.stage) {
        case Stage::Done:
        case Stage::AfterUpload:
            shell.dialogs->Show(outcome.stage == Stage::Done
                                    ? submit::msg::Sent()
                                    : submit::msg::SentButAfterwardsFailed(NotRegistered(outcome, temp)));
            // Sources of jobs missing from the register stay with their files in "Temp".
            if (shell.settings.FaxFileDelete && outcome.stage == Stage::Done) {
                // The sources of what was sent, last first; a file that gave nothing to
                // send keeps its source.
                for (auto name = convertedSources.rbegin(); name != convertedSources.rend(); ++name) {
                    std::error_code ec;
                    // Sources are joined to the folder captured at the click, so a folder change
                    // during the send does not move the removal.
                    std::filesystem::remove(folder / *name, ec);
                }
            }
            GetFileList();
            break;
        case Stage::NotConnected:
            shell.dialogs->Show(submit::msg::ConnectFailed());
            break;
        case Stage::UploadFailed:
            // A failed upload with nothing sent reads as a connection failure; otherwise the box
            // names what went through and the failure.
            shell.dialogs->Show(outcome.sent.empty() ? submit::msg::ConnectFailed()
                                                     : submit::msg::BatchBrokeOff(outcome.sent, outcome.failure));
            break;
    }
    // Every outcome ends with the panel hidden, the list rebuilt and the page enabled again.
    HideProgress();
    GetFileList();
    SetBatchPageEnabled(true);
}

}  // namespace orufax
