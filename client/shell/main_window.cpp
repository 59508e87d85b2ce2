/*
 * Builds the program's fixed-size main window entirely in code: four pages (fax, batch folder,
 * service form, SMS) and an empty page in a stacked widget, a hidden progress panel and a menu
 * bar, with every widget given an object name. Work the window does not do itself is plugged in as
 * callbacks and pointers (report handlers, file-list filler, drop handler, first-activation hook,
 * settings form), each checked before use, so an unset one does nothing. Startup runs in order:
 * the constructor builds widgets, FormCreate runs the queued creation steps and enables drops,
 * FormShow loads settings and picks the page, and changeEvent fires the first-activation hook
 * once. RequestEnd and closeEvent end the program through a queued quit.
 */
#include "client/shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QThread>
#include <QUrl>

#include "client/shell/errors.h"
#include "client/shell/messages.h"
#include "client/shell/qt_text.h"
#include "platform/http_client.h"
#include "platform/qt/browser_window.h"

// Resources compiled into a static library must be registered by name.
static void InitShellResources() { Q_INIT_RESOURCE(orufax); }

namespace orufax {

namespace {

// Client area size in pixels, shared by the stacked widget and every page; the menu bar's height
// is added on top.
constexpr int kClientWidth = 395;
constexpr int kClientHeight = 396;
// Shared y positions keep the send, exit and footer rows aligned on every page.
constexpr int kSendRowY = 318;  // send and exit buttons
constexpr int kFooterY = 354;   // logo and support desk

// Sets the object name and returns the same pointer with its concrete type, so creation and naming
// fit in one expression.
template <typename W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

QPushButton* Button(QWidget* parent, const QString& caption, const char* name, QRect geometry) {
    auto* b = Named(new QPushButton(caption, parent), name);
    b->setGeometry(geometry);
    // Auto-default is off so the button never takes the default-button role when it gets focus.
    b->setAutoDefault(false);
    return b;
}

// The name is optional; unnamed labels keep Qt's empty object name.
QLabel* Label(QWidget* parent, const QString& text, QRect geometry, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

QLineEdit* ReadOnlyField(QWidget* parent, const char* name, QRect geometry) {
    auto* e = Named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setGeometry(geometry);
    return e;
}

// Read-only, unwrapped, with both scroll bars always shown; the TypeWriter hint asks for a
// monospace fallback if the named family is missing, so columns in the preview stay aligned.
QPlainTextEdit* Preview(QWidget* parent, const char* name, QRect geometry) {
    auto* m = Named(new QPlainTextEdit(parent), name);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont f("굴림체");
    f.setPixelSize(12);
    f.setStyleHint(QFont::TypeWriter);
    m->setFont(f);
    m->setGeometry(geometry);
    return m;
}

// A page heading: bold, 24 pixels, centred.
QLabel* Heading(QWidget* page, const QString& text, int y, const char* name) {
    // The label spans the full client width, so AlignCenter centres it on the page; the font
    // starts from the page font, keeping its family.
    auto* l = Label(page, text, QRect(0, y, kClientWidth, 32), name);
    QFont big = page->font();
    big.setPixelSize(24);
    big.setBold(true);
    l->setFont(big);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The row of a page that picks a file ("전송파일", the read-only path, "파일선택"), the
// preview below it and the send button.
struct FileRow {
    QLineEdit* field;
    QPushButton* pick;
    QPlainTextEdit* preview;
    QPushButton* send;
};
// Places the label, path field, pick button, preview and send button at geometry shared by the
// fax, service and SMS pages. It returns the widgets so each page stores them in its own members.
// The send button at x 212 sits beside the footer's exit button at x 302.
FileRow AddFileRow(QWidget* page, const char* label, const char* field, const char* pick, const char* preview,
                   const char* send) {
    Label(page, label, QRect(8, 80, 56, 21));
    return {ReadOnlyField(page, field, QRect(64, 80, 246, 21)),
            Button(page, "파일선택", pick, QRect(314, 79, 73, 23)), Preview(page, preview, QRect(8, 108, 379, 202)),
            Button(page, "  전  송", send, QRect(212, kSendRowY, 85, 28))};
}

// A label that acts as the logo picture: hand cursor, click opens the home page.
class LogoImage : public QLabel {
public:
    LogoImage(QWidget* parent, std::function<void()> onClick) : QLabel(parent), onClick_(std::move(onClick)) {
        // Loads from the compiled-in resources, which the constructor registers before any page
        // builds its footer.
        setPixmap(QPixmap(":/logo.png"));
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The base handler runs first; then a release of any mouse button over the label opens the
        // home page.
        QLabel::mouseReleaseEvent(e);
        onClick_();
    }

private:
    std::function<void()> onClick_;
};


}  // namespace

// Order matters: resources are registered before the footers load the logo, and pages are added as
// fax 0, batch 1, service 2 and SMS 3, the indexes ShowPage accepts. The empty page is added last,
// at index 4.
TOruFaxMainForm::TOruFaxMainForm(ShellContext& shell, QWidget* parent)
    : QMainWindow(parent), shell_(shell), idHttp1_(std::make_unique<net::HttpClient>()) {
    InitShellResources();
    // The service's web pages know this client by the agent it has always sent; no read
    // time-out until a user of the client sets one.
    idHttp1_->SetUserAgent("Mozilla/3.0 (compatible; Indy Library)");
    idHttp1_->SetAccept("text/html, */*");
    setObjectName("TOruFaxMainForm");
    setWindowTitle(kCaption);
    // No maximize button; the window also has a fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font("굴림");
    font.setPixelSize(12);
    setFont(font);
    // White window background, which the client area fills in through autoFillBackground.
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
    BuildFaxPage();
    BuildBatchPage();
    BuildServicePage();
    BuildSmsPage();
    // Shown when the stored page setting is outside 0..3.
    noPage_ = Named(new QWidget(), "NoPage");
    JvPageList1->addWidget(noPage_);
    // Built after the pages as a later child of the client area, so it is drawn above the stacked
    // widget on whichever page is current.
    BuildProgressPanel();
    BuildMenu();

    // A fixed window: the menu bar's height is added to the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Both report actions start disabled until a handler is set, and the SMS menu starts hidden until
// RunStartupCheck finds SMS is on. The lambdas use `this` as context, so they disconnect when the
// window is destroyed.
void TOruFaxMainForm::BuildMenu() {
    auto* bar = menuBar();
    bar->setObjectName("JvMM");
    JvMM_Fax = Named(bar->addMenu("팩스발송"), "JvMM_Fax");
    JvMM_FaxSend = Named(JvMM_Fax->addAction("팩스보내기"), "JvMM_FaxSend");
    JvMM_Fax->addSeparator();
    JvMM_FaxReport = Named(JvMM_Fax->addAction("결과리포트보기"), "JvMM_FaxReport");
    JvMM_FaxReport->setEnabled(false);
    JvMM_SMS = Named(bar->addMenu("문자발송"), "JvMM_SMS");
    JvMM_SmsSend = Named(JvMM_SMS->addAction("문자보내기"), "JvMM_SmsSend");
    JvMM_SMS->addSeparator();
    JvMM_SmsReport = Named(JvMM_SMS->addAction("결과리포트보기"), "JvMM_SmsReport");
    JvMM_SmsReport->setEnabled(false);
    JvMM_SMS->menuAction()->setVisible(false);
    JvMM_Config = Named(bar->addAction("환경설정"), "JvMM_Config");
    Help = Named(bar->addMenu("도움말"), "Help");
    JvMM_HomePage = Named(Help->addAction("홈페이지"), "JvMM_HomePage");
    JvMM_AS = Named(Help->addAction("원격A/S지원"), "JvMM_AS");
    Help->addSeparator();
    JvMM_Program = Named(Help->addAction("이 프로그램은..."), "JvMM_Program");

    connect(JvMM_FaxSend, &QAction::triggered, this, [this] { JvMM_FaxSendClick(); });
    connect(JvMM_FaxReport, &QAction::triggered, this, [this] {
        // Checked because the handler may be empty; the action is also disabled while it is.
        if (faxReport_) faxReport_();
    });
    connect(JvMM_SmsSend, &QAction::triggered, this, [this] { JvMM_SmsSendClick(); });
    connect(JvMM_SmsReport, &QAction::triggered, this, [this] {
        if (smsReport_) smsReport_();
    });
    connect(JvMM_Config, &QAction::triggered, this, [this] { JvMM_ConfigClick(); });
    // The home page item shares the logo's click handler.
    connect(JvMM_HomePage, &QAction::triggered, this, [this] { Image1Click(); });
    connect(JvMM_AS, &QAction::triggered, this, [this] { JvMM_ASClick(); });
    connect(JvMM_Program, &QAction::triggered, this, [this] { JvMM_ProgramClick(); });
}

// Each page gets its own logo, support-desk labels and exit button. The phone text is read from
// shell_.addresses once, at build time, so later changes do not show. The exit button is returned
// for the caller to store, and every exit button closes the window.
QPushButton* TOruFaxMainForm::AddFooter(QWidget* page, const char* imageName, const char* exitName) {
    auto* image = new LogoImage(page, [this] { Image1Click(); });
    image->setObjectName(imageName);
    image->setGeometry(6, kFooterY + 2, 151, 35);
    QFont bold = font();
    bold.setBold(true);
    auto* desk = Label(page, "= 고객지원부 =", QRect(200, kFooterY + 2, 190, 16), "Label_Support");
    desk->setFont(bold);
    desk->setAlignment(Qt::AlignCenter);
    auto* phone = Label(page, "주간 : " + QString::fromStdString(shell_.addresses.supportPhone),
                        QRect(200, kFooterY + 20, 190, 16), "Label_SupportPhone");
    phone->setAlignment(Qt::AlignCenter);
    auto* exit = Button(page, "  종  료", exitName, QRect(302, kSendRowY, 85, 28));
    connect(exit, &QPushButton::clicked, this, [this] { Btn_ExitFax0Click(); });
    return exit;
}

void TOruFaxMainForm::BuildFaxPage() {
    // Stacked index 0.
    QWidget* page = JvStandardPage_Fax = Named(new QWidget(), "JvStandardPage_Fax");
    JvPageList1->addWidget(page);
    auto* strip = Named(new QWidget(page), "Panel1");
    strip->setGeometry(0, 0, kClientWidth, 30);
    strip->setAutoFillBackground(true);
    QPalette yellow = strip->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 210));
    strip->setPalette(yellow);
    ChkBox_Wonpyo = Named(new QCheckBox("판매원표", strip), "ChkBox_Wonpyo");
    ChkBox_Wonpyo->setGeometry(10, 6, 80, 18);
    // Checked by default; FormShow checks it again and makes it bold.
    ChkBox_Wonpyo->setChecked(true);
    ChkBox_JongHap = Named(new QCheckBox("종합계산서", strip), "ChkBox_JongHap");
    ChkBox_JongHap->setGeometry(96, 6, 92, 18);
    ChkBox_JungSan = Named(new QCheckBox("정산서", strip), "ChkBox_JungSan");
    ChkBox_JungSan->setGeometry(194, 6, 70, 18);
    ChkBox_ChulHa = Named(new QCheckBox("출하실적카드", strip), "ChkBox_ChulHa");
    ChkBox_ChulHa->setGeometry(270, 6, 120, 18);

    Label_Subject = Heading(page, "※ 판매원표 발송 ※", 38, "Label_Subject");
    // Hidden; it only carries the document-type text that FormShow sets.
    Label_Type = Label(page, "판매원표 발송", QRect(0, 0, 10, 10), "Label_Type");
    Label_Type->setVisible(false);

    auto row = AddFileRow(page, "전송파일 ", "Edt_File", "Btn_OpenFile", "Memo", "Btn_SendFax");
    Edt_File = row.field;
    Btn_OpenFile = row.pick;
    Memo = row.preview;
    Btn_SendFax = row.send;
    Btn_ExitFax0 = AddFooter(page, "Image1", "Btn_ExitFax0");
}

void TOruFaxMainForm::BuildBatchPage() {
    // Stacked index 1; the seven tabs scroll when they do not fit the 395-pixel width.
    QWidget* page = JvStandardPage_Fax1 = Named(new QWidget(), "JvStandardPage_Fax1");
    JvPageList1->addWidget(page);
    JvTabBar = Named(new QTabBar(page), "JvTabBar");
    QFont small = font();
    small.setPixelSize(11);
    JvTabBar->setFont(small);
    JvTabBar->setExpanding(false);
    JvTabBar->setUsesScrollButtons(true);
    JvTabBar->setDrawBase(true);
    JvTabBar->setStyleSheet("QTabBar::tab { padding: 3px 2px; min-width: 50px; }");
    for (const char* t : {"기본", "판매원표", "종합정산서", "개인정산서", "출하장려금", "부가세자료", "거래명세서"})
        JvTabBar->addTab(t);
    JvTabBar->setGeometry(0, 2, kClientWidth, 24);
    JvTabBar->setCurrentIndex(0);

    Label(page, "작업경로", QRect(8, 36, 52, 21), "Label12");
    Edt_Dir = ReadOnlyField(page, "Edt_Dir", QRect(62, 36, 274, 21));
    Btn_OpenFolder = Button(page, QString(), "Btn_OpenFolder", QRect(340, 37, 21, 18));
    Btn_OpenFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Btn_OpenFolder->setToolTip("폴더선택");
    Btn_FolderRefresh = Button(page, QString(), "Btn_FolderRefresh", QRect(364, 37, 21, 18));
    Btn_FolderRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    Btn_FolderRefresh->setToolTip("새로고침");

    ListBox = Named(new QListWidget(page), "ListBox");
    ListBox->setGeometry(8, 64, 379, 246);
    // Kept in the order the folder page fills it: the program's one line order, which
    // the batch follows (the list's own sorting would compare code points).
    ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The custom policy lets a right-click pop up JvPM; the signal's position is in viewport
    // coordinates, so it is mapped from the viewport.
    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    JvPM = Named(new QMenu(ListBox), "JvPM");
    // The delete action is not connected here.
    JvPM_DeleteFile = Named(JvPM->addAction("삭제"), "JvPM_DeleteFile");
    connect(ListBox, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { JvPM->popup(ListBox->viewport()->mapToGlobal(at)); });

    // Hidden and empty as built here.
    Panel2 = Named(new QWidget(page), "Panel2");
    Panel2->setGeometry(60, 150, 275, 60);
    Panel2->setVisible(false);

    Btn_SendFax1 = Button(page, "  전  송", "Btn_SendFax1", QRect(212, kSendRowY, 85, 28));
    Btn_ExitFax1 = AddFooter(page, "Image2", "Btn_ExitFax1");
}

void TOruFaxMainForm::BuildServicePage() {
    // Stacked index 2.
    QWidget* page = JvStandardPage_Fax2 = Named(new QWidget(), "JvStandardPage_Fax2");
    JvPageList1->addWidget(page);
    Heading(page, "※ 솔베인 양식발송 ※", 38, "Label19");
    auto row = AddFileRow(page, "전송파일 ", "Edt_File2", "Btn_OpenFile2", "Memo2", "Btn_SendFax2");
    Edt_File2 = row.field;
    Btn_OpenFile2 = row.pick;
    Memo2 = row.preview;
    Btn_SendFax2 = row.send;
    Btn_ExitFax2 = AddFooter(page, "Image3", "Btn_ExitFax2");
}

void TOruFaxMainForm::BuildSmsPage() {
    // Stacked index 3, the page JvMM_SmsSendClick shows.
    QWidget* page = JvStandardPage_SMS = Named(new QWidget(), "JvStandardPage_SMS");
    JvPageList1->addWidget(page);
    Heading(page, "☎ SMS 발송 ☎", 10, "Label_SmsTitle");
    Label(page, "회신번호", QRect(8, 52, 56, 21));
    // Read-only; FormShow fills it from the stored callback number.
    Edt_SMS_CallBack = ReadOnlyField(page, "Edt_SMS_CallBack", QRect(64, 52, 130, 21));
    Btn_CallBack_List = Button(page, "불러오기", "Btn_CallBack_List", QRect(198, 51, 80, 23));
    Btn_CallBack_Auth = Button(page, "회신번호 인증", "Btn_CallBack_Auth", QRect(282, 51, 105, 23));
    auto row = AddFileRow(page, "전송파일", "Edt_SelectFileName", "Btn_SelectSMSFile", "Memo_PreView", "Btn_SendSMS");
    Edt_SelectFileName = row.field;
    Btn_SelectSMSFile = row.pick;
    Memo_PreView = row.preview;
    Btn_SendSMS = row.send;
    Btn_ExitSMS = AddFooter(page, "Image4", "Btn_ExitSMS");
}

void TOruFaxMainForm::BuildProgressPanel() {
    // A child of the central widget rather than of a page, so it floats over whichever page is
    // shown; x 48 and width 300 leave 47 pixels on the right of the 395-wide area.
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
    Panel_Progress->setVisible(false);
}

void TOruFaxMainForm::FormCreate() {
    // Each step runs in its own try, so one failing step is reported and the rest still run. Drops
    // are enabled between the two lists, so late steps run with drops already accepted.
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
    run(creationSteps_);
    setAcceptDrops(true);
    run(lateCreationSteps_);
}

// The flag is read by RunStartupCheck and changeEvent. Before exec the loop level is 0, so no quit
// is queued here.
void TOruFaxMainForm::RequestEnd() {
    endRequested_ = true;
    // Before the event loop runs, main() asks for the end once the window is shown.
    if (QThread::currentThread()->loopLevel() > 0)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TOruFaxMainForm::FormShow() {
    // The working folder is prepared and settings are loaded before anything reads
    // shell_.settings; a load problem is shown, but the returned settings are still used.
    PrepareWorkingFolder(shell_.workDir);
    LoadOutcome loaded = LoadSettings(*shell_.store, *shell_.secrets);
    shell_.settings = loaded.settings;
    if (!loaded.problem.empty()) shell_.dialogs->Show(msg::StoreUnreadable(loaded.problem));
    Edt_SMS_CallBack->setText(FromCp949(shell_.settings.SMSCallBack));
    MigrateOldRegister(shell_.workDir, shell_.settings.ID);
    Edt_Dir->setText(FromCp949(shell_.settings.Folder));
    if (fillFileList_) fillFileList_();
    ShowPage(shell_.settings.FaxFileType);
    // Document type 1 goes with the checked, bold first box and the matching Label_Type text;
    // these three are set together.
    shell_.documentType = 1;
    ChkBox_Wonpyo->setChecked(true);
    QFont bold = ChkBox_Wonpyo->font();
    bold.setBold(true);
    ChkBox_Wonpyo->setFont(bold);
    Label_Type->setText("판매원표 발송");
    // Runs last, after the page and the settings fields are filled in.
    RunStartupCheck();
}

// On a missing fax account or an invalid SMS account, it shows the message, opens the settings
// form modally if one is set, and returns false even after that form closes, so a caller must
// check again before sending. The final return covers an enum value outside the three cases.
bool TOruFaxMainForm::CheckSettingsBeforeSending() {
    switch (CheckSettings(shell_.settings)) {
        case SettingsCheck::FaxAccountMissing:
            shell_.dialogs->Show(msg::FaxAccountMissing());
            if (configForm_) configForm_->exec();
            return false;
        case SettingsCheck::SmsAccountInvalid:
            shell_.dialogs->Show(msg::SmsAccountInvalidAtCheck());
            if (configForm_) configForm_->exec();
            return false;
        case SettingsCheck::SettingsOk:
            return true;
    }
    return false;
}

void TOruFaxMainForm::RunStartupCheck() {
    // A program that is ending asks nothing.
    if (endRequested_) return;
    // The SMS menu is only updated when the check passes; otherwise it keeps its current
    // visibility, hidden at start.
    if (CheckSettingsBeforeSending()) SetSmsMenuVisible(shell_.settings.SmsOn());
}

void TOruFaxMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // activated_ makes the hook fire on the first activation only. If an end was requested, the
    // flag is still set, so the hook never runs later either.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        if (firstActivation_ && !endRequested_) firstActivation_();
    }
}

void TOruFaxMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag carrying URLs is accepted here; dropEvent does the filtering.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TOruFaxMainForm::dropEvent(QDropEvent* event) {
    const auto urls = event->mimeData()->urls();
    // Only the first URL counts; a first URL that is not a local file leaves the drop unaccepted
    // and ignored.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    if (dropHandler_) dropHandler_(urls.first().toLocalFile().toStdString());
}

void TOruFaxMainForm::SetSmsMenuVisible(bool visible) { JvMM_SMS->menuAction()->setVisible(visible); }

bool TOruFaxMainForm::SmsMenuVisible() const { return JvMM_SMS->menuAction()->isVisible(); }

void TOruFaxMainForm::ShowPage(int index) {
    // 0..3 select a page and anything else stores -1 and shows the empty page; a FaxFileType of 5
    // gives -1 and NoPage.
    currentPage_ = (index >= 0 && index <= 3) ? index : -1;
    if (currentPage_ >= 0)
        JvPageList1->setCurrentIndex(currentPage_);
    else
        JvPageList1->setCurrentWidget(noPage_);
}

void TOruFaxMainForm::ClearFaxFile() {
    Memo->clear();
    Edt_File->clear();
}

void TOruFaxMainForm::SetFolderText(const std::string& folderCp949) { Edt_Dir->setText(FromCp949(folderCp949)); }

TOruFaxMainForm::~TOruFaxMainForm() = default;

void TOruFaxMainForm::SetFaxReportHandler(std::function<void()> h) {
    faxReport_ = std::move(h);
    // The menu item is enabled exactly when the handler is non-empty, so passing an empty function
    // disables it.
    JvMM_FaxReport->setEnabled(static_cast<bool>(faxReport_));
}

void TOruFaxMainForm::SetSmsReportHandler(std::function<void()> h) {
    smsReport_ = std::move(h);
    JvMM_SmsReport->setEnabled(static_cast<bool>(smsReport_));
}

// Returns to the page stored in FaxFileType, which may be the SMS page or the empty page.
void TOruFaxMainForm::JvMM_FaxSendClick() { ShowPage(shell_.settings.FaxFileType); }

void TOruFaxMainForm::JvMM_SmsSendClick() { ShowPage(3); }

void TOruFaxMainForm::JvMM_ConfigClick() {
    if (configForm_) configForm_->exec();
    // The file list is refilled after the settings form closes, whatever that form's result.
    if (fillFileList_) fillFileList_();
}

void TOruFaxMainForm::Image1Click() {
    if (!OpenInDesktopBrowser(QString::fromStdString(shell_.addresses.homePageUrl)))
        shell_.dialogs->ShowError("웹 브라우저를 열지 못했습니다: " + shell_.addresses.homePageUrl);
}

void TOruFaxMainForm::JvMM_ASClick() {
    // Opens in the program's own browser window at a fixed position and size.
    OpenBrowserWindow(QString::fromStdString(shell_.addresses.remoteSupportUrl), QRect(300, 300, 690, 580), false,
                      "원격A/S지원");
}

void TOruFaxMainForm::JvMM_ProgramClick() { shell_.dialogs->Show(msg::About(shell_.addresses.supportPhone)); }

// Every page's exit button routes here.
void TOruFaxMainForm::Btn_ExitFax0Click() { close(); }

void TOruFaxMainForm::closeEvent(QCloseEvent* event) {
    // The quit is queued so it runs after this close event has finished.
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, browser windows it opened included.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace orufax
