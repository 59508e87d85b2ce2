/*
 * Builds and drives the folder page. A tab bar picks the settings folder for each tab, a read-only
 * field shows the path, a list holds the folder's files, and a context menu deletes them. Every
 * change of folder ends in GetFileList, which refills the list only when the settings' form is
 * text. A batch send takes the working-folder lock, snapshots the selected names, converts them
 * with ConvertBatch, asks about recent duplicates, confirms, uploads through SendBatch, releases
 * the lock, then shows the outcome and refreshes the list.
 */
#include "client/submit/qt_batch_page.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>

#include "client/convert/converter.h"
#include "client/core/errors.h"
#include "client/core/job_register.h"
#include "client/core/working_folder.h"
#include "client/shell/page_host.h"
#include "client/shell/qt_lazy_tab_bar.h"
#include "client/shell/qt_page_parts.h"
#include "client/shell/qt_text.h"
#include "client/submit/batch_conversion.h"
#include "client/submit/qt_fax_sending.h"
#include "client/submit/submit_rules.h"
#include "platform/qt/blocking_call.h"

namespace orufax {

using namespace page_parts;

namespace {
// The path is built from the text's UTF-8 bytes, as given by toStdString.
std::filesystem::path PathOf(const QString& text) { return std::filesystem::path(text.toStdString()); }
}  // namespace

// The main window is the parent. Every control is placed on the page widget at fixed coordinates,
// and the signal connections are made last, once all controls exist.
BatchPage::BatchPage(PageHost& form) : QObject(form.Window()), form_(form) {
    setObjectName("BatchPage");
    QWidget* page = JvStandardPage_Fax1 = AddPage(form, Page::Batch, "JvStandardPage_Fax1");
    // Measures its captions when the page is first shown, not at start.
    JvTabBar = Named(new LazyTabBar(page), "JvTabBar");
    QFont small = form.Window()->font();
    small.setPixelSize(11);
    JvTabBar->setFont(small);
    // Tabs keep their own width and scroll when they overflow the 24-pixel strip across the client
    // width.
    JvTabBar->setExpanding(false);
    JvTabBar->setUsesScrollButtons(true);
    JvTabBar->setDrawBase(true);
    JvTabBar->setStyleSheet("QTabBar::tab { padding: 3px 2px; min-width: 50px; }");
    // There are seven tabs. JvTabBarTabSelected passes the tab's index, not its caption, to
    // TabFolder.
    for (const char* caption :
         {"기본", "판매원표", "종합정산서", "개인정산서", "출하장려금", "부가세자료", "거래명세서"})
        JvTabBar->addTab(caption);
    JvTabBar->setGeometry(0, 2, kClientWidth, 24);
    // Index 0 is set before currentChanged is connected below, so construction never runs
    // JvTabBarTabSelected.
    JvTabBar->setCurrentIndex(0);

    Label(page, "작업경로", QRect(8, 36, 52, 21), "Label12");
    Edt_Dir = ReadOnlyField(page, "Edt_Dir", QRect(62, 36, 274, 21));
    Btn_OpenFolder = Button(page, QString(), "Btn_OpenFolder", QRect(340, 37, 21, 18));
    Btn_OpenFolder->setToolTip("폴더선택");
    Btn_FolderRefresh = Button(page, QString(), "Btn_FolderRefresh", QRect(364, 37, 21, 18));
    Btn_FolderRefresh->setToolTip("새로고침");
    // The two icons come from the desktop's icon theme, whose first look-up costs a start
    // more than the rest of this page: they are set when the page is first shown.
    connect(form.PageList(), &QStackedWidget::currentChanged, this, [this, page] {
        // Runs on every page switch. It acts only when this page becomes current and its
        // open-folder icon is still empty; after that, switches return at once.
        if (form_.PageList()->currentWidget() != page || !Btn_OpenFolder->icon().isNull()) return;
        Btn_OpenFolder->setIcon(form_.Window()->style()->standardIcon(QStyle::SP_DirOpenIcon));
        Btn_FolderRefresh->setIcon(form_.Window()->style()->standardIcon(QStyle::SP_BrowserReload));
    });

    ListBox = Named(new QListWidget(page), "ListBox");
    ListBox->setGeometry(8, 64, 379, 246);
    // Kept in the order GetFileList fills it: the program's one line order, which the
    // batch follows (the list's own sorting would compare code points).
    ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The menu opens at the click point, mapped from the viewport to the screen. Its delete acts
    // on the list's selection, not on the row under the click.
    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    JvPM = Named(new QMenu(ListBox), "JvPM");
    JvPM_DeleteFile = Named(JvPM->addAction("삭제"), "JvPM_DeleteFile");
    connect(ListBox, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { JvPM->popup(ListBox->viewport()->mapToGlobal(at)); });

    Panel2 = Named(new QWidget(page), "Panel2");
    Panel2->setGeometry(60, 150, 275, 60);
    // Stays hidden. SetBatchPageEnabled and TakeWorkingFolder skip it when they switch the page's
    // children.
    Panel2->setVisible(false);

    Btn_SendFax1 = SendButton(page, "Btn_SendFax1");
    Btn_ExitFax1 = AddFooter(form, page, "Image2", "Btn_ExitFax1");

    connect(Btn_SendFax1, &QPushButton::clicked, this, [this] { Btn_SendFax1Click(); });
    // QTabBar reports -1 when it has no current tab; that case is ignored.
    connect(JvTabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0) JvTabBarTabSelected(index);
    });
    connect(Btn_OpenFolder, &QPushButton::clicked, this, [this] { Btn_OpenFolderClick(); });
    connect(Btn_FolderRefresh, &QPushButton::clicked, this, [this] { Btn_FolderRefreshClick(); });
    connect(JvPM_DeleteFile, &QAction::triggered, this, [this] { JvPM_DeleteFileClick(); });
}

void BatchPage::SetFolderText(const std::string& folderCp949) { Edt_Dir->setText(FromCp949(folderCp949)); }

void BatchPage::GetFileList() {
    ShellContext& shell = form_.shell();
    // For any other form, the list and the field stay as they were.
    if (convert::FormOfSetting(shell.settings.FaxFileType) != convert::DocumentForm::Text) return;
    ListBox->clear();
    // An empty optional means the folder could not be listed. After the clear above, the list is
    // left empty.
    auto names = submit::ListFolder(PathOf(Edt_Dir->text()), shell.settings.FaxFileEXT);
    if (!names) {
        shell.dialogs->Show(submit::msg::FolderMissing());
        return;
    }
    for (const auto& n : *names) ListBox->addItem(QString::fromStdString(n));
}

// Switching tab replaces the path field with the settings folder for that tab, so a folder picked
// by hand is replaced.
void BatchPage::JvTabBarTabSelected(int index) {
    Edt_Dir->setText(
        QString::fromStdString(submit::TabFolder(form_.shell().settings.Folder, index).string()));
    GetFileList();
}

void BatchPage::Btn_OpenFolderClick() {
    if (auto dir = form_.shell().dialogs->PickFolder(Edt_Dir->text().toStdString()))
        Edt_Dir->setText(QString::fromStdString(*dir));
    // The list refills even when the picker is cancelled, which acts as a refresh of the current
    // folder.
    GetFileList();
}

void BatchPage::Btn_FolderRefreshClick() { GetFileList(); }

void BatchPage::JvPM_DeleteFileClick() {
    ShellContext& shell = form_.shell();
    QList<QListWidgetItem*> selected = ListBox->selectedItems();
    if (selected.isEmpty()) {
        shell.dialogs->Show(submit::msg::NothingToDelete());
        return;
    }
    std::filesystem::path folder = PathOf(Edt_Dir->text());
    // Rows are walked from the bottom up, so takeItem on one row does not shift the rows still to
    // visit.
    for (int row = ListBox->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = ListBox->item(row);
        if (!item->isSelected()) continue;
        std::error_code ec;
        // The error code is discarded and the row is taken out either way. The refill afterwards
        // brings back any file that still exists.
        std::filesystem::remove(folder / item->text().toStdString(), ec);
        delete ListBox->takeItem(row);
    }
    GetFileList();
}

void BatchPage::SetBatchPageEnabled(bool enabled) {
    // Only direct children of the page are switched, and Panel2 is never touched.
    for (QWidget* w : JvStandardPage_Fax1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != Panel2) w->setEnabled(enabled);
}

void BatchPage::Btn_SendFax1Click() {
    FaxSending& sending = form_.Sending();
    // A click while a send is busy is ignored. underWay lives for the whole handler, so every
    // return below ends its scope.
    if (sending.Busy()) return;
    FaxSending::UnderWay underWay(sending);
    ShellContext& shell = form_.shell();
    if (!form_.CheckSettingsBeforeSending()) return;
    QListWidget* list = ListBox;
    // No lock has been taken yet here. The send and exit buttons are switched on again before
    // returning.
    if (list->selectedItems().isEmpty()) {
        shell.dialogs->Show(submit::msg::NoCurrentItem());
        Btn_SendFax1->setEnabled(true);
        Btn_ExitFax1->setEnabled(true);
        return;
    }
    const auto registerPath = RegisterPath(shell.workDir, shell.settings.ID);
    const auto temp = TempFolder(shell.workDir);
    std::optional<FileLock> folderLock = TakeWorkingFolder(sending, shell, registerPath, temp);
    // Without the lock, the click ends before any conversion.
    if (!folderLock) return;

    // The batch is what the page shows now. The waits below let clicks through, and a
    // refresh, a tab or a settings save rebuilds the list meanwhile: no item is kept, only
    // names, and the folder, form and tab are those of the click.
    struct Chosen {
        int row;
        std::string name;
    };
    std::vector<Chosen> chosen;
    // Each row is kept with its name. The row drives the progress value, and the name gives the
    // source path and what is later deselected or deleted.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected()) chosen.push_back({row, list->item(row)->text().toStdString()});
    const std::filesystem::path folder = PathOf(Edt_Dir->text());
    const convert::DocumentForm documentForm = convert::FormOfSetting(shell.settings.FaxFileType);
    const int documentType = shell.documentType;
    const int folderTab = JvTabBar->currentIndex();
    QProgressBar* bar = form_.Progress().JvXPProgressBar;
    sending.ShowProgress(submit::kConverting, static_cast<int>(chosen.size()));
    std::vector<std::filesystem::path> sources;
    for (const Chosen& file : chosen) sources.push_back(folder / file.name);
    convert::ConvertRequest request;
    request.workDir = shell.workDir;
    request.documentForm = documentForm;
    request.documentType = documentType;
    request.folderTab = folderTab;
    request.registerPath = registerPath;
    submit::BatchConversionHooks conversion;
    // The bar moves to the source's list row, capped at the bar's maximum; with a maximum of 3,
    // rows 2, 5 and 9 show 2, 3 and 3. A subject, when present, renames the document type shown by
    // the window. repaint draws the bar now, while the loop still runs inside the click.
    conversion.converted = [&](std::size_t i, const convert::ConvertResult& result) {
        if (result.subject) form_.SetDocumentTypeName(FromCp949(*result.subject));
        bar->setValue(std::min(chosen[i].row, bar->maximum()));
        bar->repaint();
    };
    conversion.wait = FaxSending::PumpWait;
    // Deselects only while the field still shows the click's folder. Names are matched exactly, so
    // a rebuilt list still finds the file by name rather than by an old item.
    conversion.unusable = [&](std::size_t i) {
        if (PathOf(Edt_Dir->text()) != folder) return;
        for (QListWidgetItem* item :
             list->findItems(QString::fromStdString(chosen[i].name), Qt::MatchExactly))
            item->setSelected(false);
    };
    const submit::BatchConversion batch = submit::ConvertBatch(sources, request, conversion);
    // Nothing is uploaded. Submission files made before the failing source stay in Temp, and the
    // lock goes out of scope on return.
    if (batch.error) {
        // The batch ends here; the panel does not stay up with the conversion text.
        sending.HideProgress();
        try {
            // Rethrown so that ShowCaught gets the std::exception it takes; ConvertBatch stores
            // only such exceptions.
            std::rethrow_exception(batch.error);
        } catch (const std::exception& e) {
            ShowCaught(*shell.dialogs, e);
        }
        return;
    }
    std::vector<std::filesystem::path> converted;
    std::vector<std::string> convertedSources;  // the names of the files they came from
    // convertedSources runs parallel to batch.converted: entry k names the list file that gave
    // submission file k.
    for (std::size_t i : batch.sources) convertedSources.push_back(chosen[i].name);
    sending.HideProgress();
    // Every chosen file was unusable, so there is nothing to ask about or send.
    if (batch.converted.empty()) {
        shell.dialogs->Show(submit::msg::NothingConverted());
        return;
    }
    // A file whose slip went out lately is asked about; one the user keeps back is passed
    // over (its submission file removed, its document left as not sent) and the rest go on.
    const auto guard = sending.NewDuplicateGuard();
    // go holds one flag per converted file, in the same order. A false flag removes that
    // submission file and drops its name, which keeps converted and convertedSources parallel.
    const std::vector<bool> go = sending.AskAboutDuplicates(*guard, batch.converted, convertedSources);
    std::vector<std::string> goingSources;
    for (std::size_t k = 0; k < go.size(); ++k) {
        if (go[k]) {
            converted.push_back(batch.converted[k]);
            goingSources.push_back(convertedSources[k]);
            continue;
        }
        std::error_code ec;
        std::filesystem::remove(batch.converted[k], ec);
    }
    convertedSources = std::move(goingSources);
    // The user held back every file, so nothing is confirmed or sent and the page is enabled
    // again.
    if (converted.empty()) {
        SetBatchPageEnabled(true);
        return;
    }
    if (shell.dialogs->Show(submit::msg::ConfirmBatch()) != MsgResult::Ok) {
        // Declining empties Temp of every submission file, not only this batch's.
        submit::DeleteFilesByMask(temp, "*.csv");
        SetBatchPageEnabled(true);
        return;
    }

    std::unique_ptr<submit::FaxUploader> uploader;
    std::uintmax_t total = 0;
    // The sizes are summed as the upload total for the progress hooks. A failing uploader or size
    // read shows the error and ends the click before the page is disabled.
    try {
        uploader = sending.NewUploader(shell.settings);
        for (const auto& c : converted) total += std::filesystem::file_size(c);
    } catch (const std::exception& e) {
        ShowCaught(*shell.dialogs, e);
        return;
    }
    SetBatchPageEnabled(false);
    sending.ShowUploadPanel();
    auto hooks = sending.ProgressHooks(total);
    // SendBatch gets a runner that hands each call to RunBlockingVoid, and the guard so that what
    // reaches the service can be recorded for later duplicate checks.
    auto outcome = submit::SendBatch(
        *uploader, converted, documentForm, registerPath, hooks,
        [](const std::function<void()>& call) { platform::RunBlockingVoid(call); }, guard.get());
    folderLock.reset();  // registered: other senders need not wait for the boxes below
    FaxSending::TellRecordFailure(outcome);
    ShowBatchOutcome(outcome, shell, temp, folder, convertedSources);
    sending.HideProgress();
    // Refilled after every outcome, so the list shows what the folder now holds.
    GetFileList();
    SetBatchPageEnabled(true);
}

// The page's direct children, without Panel2, are handed to LockWorkingFolder. Temp is emptied
// only after both the lock and the register are had. When the register fails, the lock in the
// optional is dropped on return and Temp is left as it was.
std::optional<FileLock> BatchPage::TakeWorkingFolder(FaxSending& sending, ShellContext& shell,
                                                     const std::filesystem::path& registerPath,
                                                     const std::filesystem::path& temp) {
    // Held from emptying "Temp" to the register lines: another sender's files in "Temp"
    // are never removed, and no two senders get one submission name.
    std::vector<QWidget*> page;
    for (QWidget* w : JvStandardPage_Fax1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != Panel2) page.push_back(w);
    std::optional<FileLock> folderLock = sending.LockWorkingFolder(page);
    if (!folderLock) return std::nullopt;
    try {
        EnsureRegister(registerPath);
    } catch (const std::exception& e) {
        ShowCaught(*shell.dialogs, e);
        return std::nullopt;
    }
    submit::DeleteFilesByMask(temp, "*.csv");
    return folderLock;
}

void BatchPage::ShowBatchOutcome(const submit::UploadOutcome& outcome, const ShellContext& shell,
                                 const std::filesystem::path& temp, const std::filesystem::path& folder,
                                 const std::vector<std::string>& convertedSources) {
    using Stage = submit::UploadOutcome::Stage;
    // Done and AfterUpload both mean the faxes reached the service. Only Done leads to sources
    // being deleted.
    switch (outcome.stage) {
        case Stage::Done:
        case Stage::AfterUpload:
            shell.dialogs->Show(outcome.stage == Stage::Done ? submit::msg::Sent()
                                                             : submit::msg::SentButAfterwardsFailed(
                                                                   FaxSending::NotRegistered(outcome, temp)));
            // Sources of jobs missing from the register stay with their files in "Temp".
            if (shell.settings.FaxFileDelete && outcome.stage == Stage::Done) {
                // The sources of what was sent, last first; a file that gave nothing to
                // send keeps its source.
                for (auto name = convertedSources.rbegin(); name != convertedSources.rend(); ++name) {
                    std::error_code ec;
                    // Removal errors are ignored. Each name is joined to the folder of the click,
                    // not to what the field shows now.
                    std::filesystem::remove(folder / *name, ec);
                }
            }
            GetFileList();
            break;
        case Stage::NotConnected:
            shell.dialogs->Show(submit::msg::ConnectFailed());
            break;
        case Stage::UploadFailed:
            // A broken-off upload with nothing sent reads as a failed connection; otherwise the
            // box names what went and why it stopped.
            shell.dialogs->Show(outcome.sent.empty()
                                    ? submit::msg::ConnectFailed()
                                    : submit::msg::BatchBrokeOff(outcome.sent, outcome.failure));
            break;
    }
}

}  // namespace orufax
