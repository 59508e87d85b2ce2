/*
 * Builds the main window and runs its start-up. The window is a fixed client area holding a
 * stacked page list, a menu bar and a hidden progress panel. Only the fax page is made in the
 * constructor. The folder and SMS pages are made on first use by Batch() and Sms(), which replay
 * what was set before they existed: the folder text, the reply-number form and the loaded
 * settings. Start-up runs in this order: the constructor, FormCreate, FormShow, and then the
 * first-activation hook. endRequested_ skips the settings check and the hook, and closing the
 * window quits the application.
 */
#include "client/shell/qt_main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QThread>
#include <QUrl>

#include "client/convert/document_form.h"
#include "client/core/errors.h"
#include "client/core/program_info.h"
#include "client/reports/qt_failure_watch.h"
#include "client/reports/qt_report_window.h"
#include "client/reports/qt_watch_dialog.h"
#include "client/shell/messages.h"
#include "client/shell/qt_application.h"
#include "client/shell/qt_page_parts.h"
#include "client/sms/qt_sms_page.h"
#include "client/submit/qt_batch_page.h"
#include "client/submit/qt_fax_page.h"
#include "client/submit/qt_fax_sending.h"
#include "platform/http_client.h"
#include "platform/qt/browser_window.h"
#include "platform/qt/web_view.h"

// Resources compiled into a static library must be registered by name.
static void InitShellResources() { Q_INIT_RESOURCE(orufax); }

namespace orufax {

using namespace page_parts;

TOruFaxMainForm::TOruFaxMainForm(ShellContext& shell, QWidget* parent)
    : QMainWindow(parent), shell_(shell), idHttp1_(std::make_unique<net::HttpClient>()) {
    InitShellResources();
    // No read time-out until a user of the client sets one.
    idHttp1_->SetUserAgent(std::string(kUserAgent));
    idHttp1_->SetAccept("text/html, */*");
    setObjectName("TOruFaxMainForm");
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(InstalledFontFamily("굴림"));
    // Pixel size rather than point size keeps the text the same size in pixels on any screen DPI,
    // which matters because the layout uses fixed pixel geometry.
    font.setPixelSize(12);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    client->setFixedSize(kClientWidth, kClientHeight);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    JvPageList1 = Named(new QStackedWidget(client), "JvPageList1");
    JvPageList1->setGeometry(0, 0, kClientWidth, kClientHeight);
    // A stand-in at each page's place until the page is made: only the first page is
    // made now. The other three are not on the screen at start (unless the stored form
    // names one of them, which is then made as it is shown) and making them here would
    // hold up the window.
    for (int page = static_cast<int>(Page::Fax); page <= static_cast<int>(Page::Sms); ++page)
        JvPageList1->addWidget(new QWidget());
    noPage_ = Named(new QWidget(), "NoPage");
    JvPageList1->addWidget(noPage_);
    fax_ = new FaxPage(*this);
    fax_->BuildAssociationPage();
    sending_ = new FaxSending(*this);
    BuildProgressPanel();
    BuildMenu();

    // A fixed window: the menu bar's height is added to the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TOruFaxMainForm::BuildMenu() {
    auto* bar = menuBar();
    bar->setObjectName("JvMM");
    QMenu* JvMM_Fax = Named(bar->addMenu("팩스발송"), "JvMM_Fax");
    QAction* JvMM_FaxSend = Named(JvMM_Fax->addAction("팩스보내기"), "JvMM_FaxSend");
    JvMM_Fax->addSeparator();
    JvMM_FaxReport = Named(JvMM_Fax->addAction("결과리포트보기"), "JvMM_FaxReport");
    // The report watch's settings: the last item of the fax menu, below its own two items
    // and a line, so that no item moves and the menu bar and the settings window stay as
    // they are.
    JvMM_Fax->addSeparator();
    JvMM_FaxWatch = Named(JvMM_Fax->addAction("결과 알림 설정..."), "JvMM_FaxWatch");
    JvMM_SMS = Named(bar->addMenu("문자발송"), "JvMM_SMS");
    QAction* JvMM_SmsSend = Named(JvMM_SMS->addAction("문자보내기"), "JvMM_SmsSend");
    JvMM_SMS->addSeparator();
    JvMM_SmsReport = Named(JvMM_SMS->addAction("결과리포트보기"), "JvMM_SmsReport");
    // The SMS menu starts hidden. SetSmsMenuVisible shows it once the settings check finds SMS
    // turned on.
    JvMM_SMS->menuAction()->setVisible(false);
    QAction* JvMM_Config = Named(bar->addAction("환경설정"), "JvMM_Config");
    QMenu* Help = Named(bar->addMenu("도움말"), "Help");
    QAction* JvMM_HomePage = Named(Help->addAction("홈페이지"), "JvMM_HomePage");
    QAction* JvMM_AS = Named(Help->addAction("원격A/S지원"), "JvMM_AS");
    Help->addSeparator();
    QAction* JvMM_Program = Named(Help->addAction("이 프로그램은..."), "JvMM_Program");

    connect(JvMM_FaxSend, &QAction::triggered, this, [this] { JvMM_FaxSendClick(); });
    connect(JvMM_FaxReport, &QAction::triggered, this, [this] { JvMM_FaxReportClick(); });
    connect(JvMM_FaxWatch, &QAction::triggered, this, [this] { JvMM_FaxWatchClick(); });
    connect(JvMM_SmsSend, &QAction::triggered, this, [this] { JvMM_SmsSendClick(); });
    // This goes through Sms(), so choosing the SMS report makes the SMS page if it does not exist
    // yet.
    connect(JvMM_SmsReport, &QAction::triggered, this, [this] { Sms().JvMM_SmsReportClick(); });
    connect(JvMM_Config, &QAction::triggered, this, [this] { JvMM_ConfigClick(); });
    connect(JvMM_HomePage, &QAction::triggered, this, [this] { Image1Click(); });
    connect(JvMM_AS, &QAction::triggered, this, [this] { JvMM_ASClick(); });
    connect(JvMM_Program, &QAction::triggered, this, [this] { JvMM_ProgramClick(); });
}

void TOruFaxMainForm::BuildProgressPanel() {
    // These are references into progress_, so the pointers assigned below are the ones that
    // Progress() hands to the pages.
    QWidget*& Panel_Progress = progress_.Panel_Progress;
    QLabel*& Label_Progress = progress_.Label_Progress;
    QProgressBar*& JvXPProgressBar = progress_.JvXPProgressBar;
    Panel_Progress = Named(new QWidget(centralWidget()), "Panel_Progress");
    Panel_Progress->setGeometry(48, 150, 300, 70);
    Panel_Progress->setAutoFillBackground(true);
    QPalette p = Panel_Progress->palette();
    p.setColor(QPalette::Window, QColor(240, 240, 240));
    Panel_Progress->setPalette(p);
    Label_Progress = Label(Panel_Progress, "잠시 기다려 주세요.", QRect(10, 8, 280, 20), "Label_Progress");
    Label_Progress->setAlignment(Qt::AlignCenter);
    JvXPProgressBar = Named(new QProgressBar(Panel_Progress), "JvXPProgressBar");
    JvXPProgressBar->setGeometry(10, 36, 280, 20);
    JvXPProgressBar->setTextVisible(false);
    // The panel is hidden from the start.
    Panel_Progress->setVisible(false);
}

void TOruFaxMainForm::FormCreate() {
    auto run = [this](std::vector<CreationStep>& steps) {
        for (auto& step : steps) {
            try {
                step(*this);
            } catch (const std::exception& e) {
                // Reported, and the later steps still run: dropped files must keep working.
                ShowCaught(*shell_.dialogs, e);
            }
        }
    };
    // Ordinary steps run before drops are accepted, and late steps run after. A step that throws a
    // std::exception does not stop the steps that follow it.
    run(creationSteps_);
    setAcceptDrops(true);
    run(lateCreationSteps_);
}

void TOruFaxMainForm::RequestEnd() {
    endRequested_ = true;
    // Before the event loop runs, main() asks for the end once the window is shown.
    if (QThread::currentThread()->loopLevel() > 0)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TOruFaxMainForm::FormShow() {
    PrepareWorkingFolder(shell_.workDir);
    // Settings must be loaded before the SMS page's FormShow, the register migration (which uses
    // the ID) and the page choice below.
    LoadOutcome loaded = LoadSettings(*shell_.store, *shell_.secrets);
    shell_.settings = loaded.settings;
    // A load problem is reported, but start-up continues with whatever settings LoadSettings
    // returned.
    if (!loaded.problem.empty()) shell_.dialogs->Show(msg::StoreUnreadable(loaded.problem));
    // From here on, an SMS page made later by Sms() runs its own FormShow at creation.
    settingsLoaded_ = true;
    if (sms_) sms_->FormShow();
    MigrateOldRegister(shell_.workDir, shell_.settings.ID);
    SetFolderText(shell_.settings.Folder);
    // The folder text is set before the refresh, so a folder page made by the refresh already
    // shows it.
    RefreshFolderList();
    ShowPage(shell_.settings.FaxFileType);
    fax_->FormShow();
    RunStartupCheck();
}

bool TOruFaxMainForm::CheckSettingsBeforeSending() {
    // A failed check shows its message, opens the settings window modally and answers false. The
    // send that asked is therefore abandoned, even if the user fixes the settings.
    switch (CheckSettings(shell_.settings)) {
        case SettingsCheck::FaxAccountMissing:
            shell_.dialogs->Show(msg::FaxAccountMissing());
            ExecConfigForm();
            return false;
        case SettingsCheck::SmsAccountInvalid:
            shell_.dialogs->Show(msg::SmsAccountInvalidAtCheck());
            ExecConfigForm();
            return false;
        case SettingsCheck::SettingsOk:
            return true;
    }
    // Reached only by a value outside the three cases above, which is treated as a failed check.
    return false;
}

void TOruFaxMainForm::RunStartupCheck() {
    // A program that is ending asks nothing.
    if (endRequested_) return;
    if (CheckSettingsBeforeSending()) SetSmsMenuVisible(shell_.settings.SmsOn());
}

void TOruFaxMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // ActivationChange arrives on every focus change. activated_ limits the hook to the first
    // activation. When an end has been requested, the activation is still marked but the hook does
    // not run.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        if (firstActivation_ && !endRequested_) firstActivation_();
    }
}

void TOruFaxMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted here. dropEvent does the filtering.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TOruFaxMainForm::dropEvent(QDropEvent* event) {
    const auto urls = event->mimeData()->urls();
    // Only the first URL is used, and only when it is a local file. Other items in a multi-file
    // drop are ignored.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    fax_->FilesDropped(urls.first().toLocalFile().toStdString());
}

void TOruFaxMainForm::SetSmsMenuVisible(bool visible) { JvMM_SMS->menuAction()->setVisible(visible); }

bool TOruFaxMainForm::SmsMenuVisible() const { return JvMM_SMS->menuAction()->isVisible(); }

void TOruFaxMainForm::ShowPage(int index) {
    // A stored number outside the page range, for example 7 or -1, maps to Page::None and shows
    // the empty noPage_.
    ShowPage(index >= static_cast<int>(Page::Fax) && index <= static_cast<int>(Page::Sms)
                 ? static_cast<Page>(index)
                 : Page::None);
}

void TOruFaxMainForm::ShowPage(Page page) {
    // The chosen page is made before the stack switches to it. The fax page always exists, and the
    // service page is built on fax_.
    switch (page) {
        case Page::Batch:
            Batch();
            break;
        case Page::Service:
            fax_->BuildServicePage();
            break;
        case Page::Sms:
            Sms();
            break;
        case Page::Fax:
        case Page::None:
            break;
    }
    currentPage_ = page;
    if (page == Page::None)
        JvPageList1->setCurrentWidget(noPage_);
    else
        JvPageList1->setCurrentIndex(static_cast<int>(page));
}

void TOruFaxMainForm::ClearFaxFile() { fax_->ClearFaxFile(); }

void TOruFaxMainForm::SetFolderText(const std::string& folderCp949) {
    // The text is kept so that a folder page made later receives it in Batch().
    folderText_ = folderCp949;
    if (batch_) batch_->SetFolderText(folderCp949);
}

void TOruFaxMainForm::RefreshFolderList() {
    // GetFileList does nothing for the other forms: a folder page not made yet stays unmade.
    if (convert::FormOfSetting(shell_.settings.FaxFileType) == convert::DocumentForm::Text)
        Batch().GetFileList();
}

// A folder page not made yet would be on its first tab.
int TOruFaxMainForm::FolderTab() const { return batch_ ? batch_->JvTabBar->currentIndex() : 0; }

FaxPage& TOruFaxMainForm::Fax() {
    // Asking for the fax page also calls BuildServicePage on it.
    fax_->BuildServicePage();
    return *fax_;
}

BatchPage& TOruFaxMainForm::Batch() {
    if (!batch_) {
        batch_ = new BatchPage(*this);
        // A new folder page receives the folder text that was set before it existed.
        if (folderText_) batch_->SetFolderText(*folderText_);
    }
    return *batch_;
}

SmsPage& TOruFaxMainForm::Sms() {
    if (!sms_) {
        sms_ = new SmsPage(*this);
        sms_->SetCallBackForm(callBackForm_);
        // If the settings are not loaded yet, the main window's FormShow calls the page's FormShow
        // later instead.
        if (settingsLoaded_) sms_->FormShow();
    }
    return *sms_;
}

void TOruFaxMainForm::SetCallBackForm(std::function<TOruFaxCallBackForm*()> form) {
    callBackForm_ = std::move(form);
    // A page that already exists gets the new form straight away. A later page receives it in
    // Sms().
    if (sms_) sms_->SetCallBackForm(callBackForm_);
}

void TOruFaxMainForm::SetDocumentTypeName(const QString& name) { fax_->Label_Type->setText(name); }

TOruFaxMainForm::~TOruFaxMainForm() = default;

void TOruFaxMainForm::JvMM_FaxSendClick() { ShowPage(shell_.settings.FaxFileType); }

void TOruFaxMainForm::JvMM_FaxReportClick() { OpenReportWindow(); }

void TOruFaxMainForm::OpenReportWindow(const std::string& focusJob) {
    // This guards against opening the report window a second time while it is already open. The
    // Closed guard clears the flag on every exit, including an exception thrown from
    // ShowReportWindow.
    if (reportOpen_) return;
    reportOpen_ = true;
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{reportOpen_};
    if (watch_) watch_->ReportWindowOpened();
    ShowReportWindow(shell_, *idHttp1_, this, focusJob);
}

void TOruFaxMainForm::ShowUnseenFailures(std::size_t unseen) {
    // For example, 3 unseen failures give the caption "OruFax <version> — 실패 3", and 0 restores
    // the plain caption.
    setWindowTitle(unseen == 0
                       ? QString(kCaption)
                       : QString(kCaption) + " — 실패 " + QString::number(static_cast<qulonglong>(unseen)));
}

void TOruFaxMainForm::JvMM_FaxWatchClick() {
    TOruFaxWatchForm form(shell_, this);
    // The watch is rescheduled only when the dialog is accepted and a watch is attached.
    if (form.exec() == QDialog::Accepted && watch_) watch_->Reschedule();
}

void TOruFaxMainForm::JvMM_SmsSendClick() { ShowPage(Page::Sms); }

void TOruFaxMainForm::ExecConfigForm() {
    // Nothing opens if no factory is set or the factory returns null.
    if (TOruFaxConfigForm* form = configForm_ ? configForm_() : nullptr) form->exec();
}

void TOruFaxMainForm::JvMM_ConfigClick() {
    ExecConfigForm();
    // The settings window can change the document form or the folder, so the folder list is
    // refilled afterwards.
    RefreshFolderList();
}

void TOruFaxMainForm::Image1Click() {
    // If the desktop browser cannot be opened, an error box shows the address that was tried.
    if (!OpenInDesktopBrowser(QString::fromStdString(shell_.addresses.homePageUrl)))
        shell_.dialogs->ShowError("웹 브라우저를 열지 못했습니다: " + shell_.addresses.homePageUrl);
}

void TOruFaxMainForm::JvMM_ASClick() {
    try {
        // The in-program browser window opens with fixed geometry. A WebViewUnavailable it throws
        // is shown as an error box rather than escaping the menu handler.
        OpenBrowserWindow(QString::fromStdString(shell_.addresses.remoteSupportUrl),
                          QRect(300, 300, 690, 580), false, "원격A/S지원");
    } catch (const WebViewUnavailable& e) {
        shell_.dialogs->ShowError(WebViewFailureText(e).toStdString());
    }
}

void TOruFaxMainForm::JvMM_ProgramClick() { shell_.dialogs->Show(msg::About(shell_.addresses.supportPhone)); }

void TOruFaxMainForm::Btn_ExitFax0Click() { close(); }

void TOruFaxMainForm::closeEvent(QCloseEvent* event) {
    // The quit is queued, so the close finishes first. The event loop then ends, taking any
    // browser windows with it.
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, browser windows it opened included.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace orufax
