#include "client/sms/qt_sms_page.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QThread>
#include <filesystem>

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/local_clock.h"
#include "client/shell/page_host.h"
#include "client/shell/qt_page_parts.h"
#include "client/shell/qt_text.h"
#include "client/sms/qt_callback_window.h"
#include "client/sms/sms_rules.h"
#include "client/sms/sms_send.h"
#include "platform/endpoints.h"
#include "platform/http_client.h"
#include "platform/net_safety.h"
#include "platform/qt/blocking_call.h"
#include "platform/qt/browser_window.h"
#include "platform/qt/web_view.h"
#include "platform/sms_gateway.h"

namespace orufax {

namespace {

// An address with raw CP949 bytes in its query, as the browser view takes it: the bytes
// that would break the address and every byte above ASCII percent-encoded (the server
// decodes them back to the same bytes).
QUrl BrowserUrl(const std::string& url) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (char c : net::EncodeRequestLineBytes(url)) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return QUrl::fromEncoded(out, QUrl::TolerantMode);
}

// A field's text as the program's data (CP949); a character CP949 cannot hold is kept
// as its UTF-8 bytes, which the length check counts all the same.
std::string FieldBytes(const QLineEdit* field) {
    try {
        return ToCp949(field->text());
    } catch (const EncodingError&) {
        return field->text().toStdString();
    }
}

std::chrono::year_month_day Today() {
    using namespace std::chrono;
    return year_month_day{floor<days>(LocalNow())};
}

// The summary beside the preview: a click on it shows the summary whole.
class SummaryLabel : public QLabel {
public:
    SummaryLabel(QWidget* parent, std::function<void()> onClick)
        : QLabel(parent), onClick_(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (!text().isEmpty()) onClick_();
    }

private:
    std::function<void()> onClick_;
};

struct Flag {
    explicit Flag(bool& f) : f_(f) { f_ = true; }
    ~Flag() { f_ = false; }
    bool& f_;
};

}  // namespace

SmsPage::SmsPage(PageHost& form) : QObject(form.Window()), form_(form), today_(Today) {
    using namespace page_parts;
    setObjectName("SmsPage");
    QWidget* page = JvStandardPage_SMS = AddPage(form, Page::Sms, "JvStandardPage_SMS");
    Heading(page, "☎ SMS 발송 ☎", 10, "Label_SmsTitle");
    Label(page, "회신번호", QRect(8, 52, 56, 21));
    Edt_SMS_CallBack = ReadOnlyField(page, "Edt_SMS_CallBack", QRect(64, 52, 130, 21));
    Btn_CallBack_List = Button(page, "불러오기", "Btn_CallBack_List", QRect(198, 51, 80, 23));
    Btn_CallBack_Auth = Button(page, "회신번호 인증", "Btn_CallBack_Auth", QRect(282, 51, 105, 23));
    auto row = AddFileRow(page, "전송파일", "Edt_SelectFileName", "Btn_SelectSMSFile", "Memo_PreView",
                          "Btn_SendSMS");
    Edt_SelectFileName = row.field;
    Btn_SelectSMSFile = row.pick;
    Memo_PreView = row.preview;
    Btn_SendSMS = row.send;
    Btn_ExitSMS = AddFooter(form, page, "Image4", "Btn_ExitSMS");
    // Left of the send button, below the preview: the row's free space, so no control of
    // the page moves for it. Two lines: the counts, then what needs a look.
    auto details = [this] {
        if (summary_) form_.shell().dialogs->Show(sms::msg::SummaryDetails(*summary_));
    };
    QFont small = page->font();
    small.setPixelSize(11);
    Label_SmsSummary = Named(new SummaryLabel(page, details), "Label_SmsSummary");
    Label_SmsAttention = Named(new SummaryLabel(page, details), "Label_SmsAttention");
    int y = kSendRowY;
    for (QLabel* line : {Label_SmsSummary, Label_SmsAttention}) {
        line->setTextFormat(Qt::PlainText);
        line->setGeometry(8, y, 200, 14);
        line->setFont(small);
        line->setCursor(Qt::PointingHandCursor);
        y += 14;
    }

    connect(Btn_SelectSMSFile, &QPushButton::clicked, this, [this] { Btn_SelectSMSFileClick(); });
    connect(Btn_SendSMS, &QPushButton::clicked, this, [this] { Btn_SendSMSClick(); });
    connect(Btn_CallBack_List, &QPushButton::clicked, this, [this] { Btn_CallBack_ListClick(); });
    connect(Btn_CallBack_Auth, &QPushButton::clicked, this, [this] { Btn_CallBack_AuthClick(); });
}

void SmsPage::FormShow() { Edt_SMS_CallBack->setText(FromCp949(form_.shell().settings.SMSCallBack)); }

void SmsPage::JvMM_SmsSendClick() { form_.ShowPage(Page::Sms); }

void SmsPage::Btn_SelectSMSFileClick() {
    ShellContext& shell = form_.shell();
    FilePick pick;
    pick.startFolder = Cp949ToUtf8ForDisplay(shell.settings.SMSFolder);
    pick.filterName = "문자전송파일";
    pick.filterPattern = "*.txt";
    const auto chosen = shell.dialogs->PickFile(pick);
    if (!chosen) return;
    const unsigned choice = ++choice_;
    Memo_PreView->clear();
    ShowSummary(nullptr);
    Edt_SelectFileName->setText(QString::fromStdString(*chosen));

    // A large file is read and checked, and its preview document built, on a worker: the
    // window keeps painting, and the view gets the finished document in one step (half a
    // million appends, or even one setPlainText of them, would hold the window for seconds).
    struct Result {
        bool fit = true;
        QTextDocument* preview = nullptr;  // moved to the window's thread
        sms::SmsSummary summary;
    };
    Result result;
    QThread* const uiThread = QThread::currentThread();
    try {
        const std::string path = *chosen;
        result = platform::RunBlocking([path, uiThread] {
            std::string bytes = ReadFileBytes(path);
            Result r;
            r.summary = sms::SummarizeSmsFile(bytes);
            const sms::SmsFileCheck check = sms::CheckSmsFileInPlace(std::move(bytes));
            r.fit = check.fit;
            if (check.fit && !check.preview.empty()) {
                QString text = FromCp949(check.preview);
                text.chop(1);  // the last line's "\n": the view shows no empty line after it
                auto doc = std::make_unique<QTextDocument>();
                doc->setUndoRedoEnabled(false);
                doc->setPlainText(text);
                doc->moveToThread(uiThread);
                r.preview = doc.release();
            }
            return r;
        });
    } catch (const FileError&) {
        // Unreadable at choice time: silent; the path stays shown and the preview empty.
        return;
    }
    std::unique_ptr<QTextDocument> preview(result.preview);
    if (choice != choice_) return;  // a newer choice or a send came meanwhile
    if (!result.fit) {
        shell.dialogs->Show(sms::msg::UnfitFile());
        ClearChoice();
        return;
    }
    ShowSummary(&result.summary);
    if (!preview) return;
    QPlainTextEdit* memo = Memo_PreView;
    // The view deletes its own first document when it is replaced; one handed in before
    // stays, as the view's child, until it is deleted here.
    QPointer<QTextDocument> old = memo->document();
    preview->setDefaultFont(memo->font());
    preview->setDocumentLayout(new QPlainTextDocumentLayout(preview.get()));
    preview->setParent(memo);
    memo->setDocument(preview.release());
    if (old && old->parent() == memo) delete old.data();
}

void SmsPage::Btn_SendSMSClick() {
    if (sending_) return;
    Flag underWay(sending_);
    ShellContext& shell = form_.shell();
    if (!sms::CallBackLongEnough(FieldBytes(Edt_SMS_CallBack))) {
        shell.dialogs->Show(sms::msg::NoCallBack());
        return;
    }
    const std::string path = Edt_SelectFileName->text().toStdString();
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        shell.dialogs->Show(sms::msg::NoFile());
        return;
    }
    if (shell.dialogs->Show(sms::msg::ConfirmSend()) != MsgResult::Ok) return;
    try {
        // No at the summary's question sends nothing and, as a Cancel, leaves the page.
        if (!SendSMS()) return;
    } catch (const std::exception& e) {
        // The file could not be read (or named) for the upload: nothing was sent; the page
        // keeps the path and preview so the user can try again.
        ShowCaught(*shell.dialogs, e);
        return;
    }
    ++choice_;
    ClearChoice();
}

void SmsPage::ClearChoice() {
    Memo_PreView->clear();
    Edt_SelectFileName->clear();
    ShowSummary(nullptr);
}

void SmsPage::ShowSummary(const sms::SmsSummary* summary) {
    if (!summary) {
        summary_.reset();
        for (QLabel* line : {Label_SmsSummary, Label_SmsAttention}) {
            line->clear();
            line->setToolTip(QString());
        }
        return;
    }
    summary_ = *summary;
    Label_SmsSummary->setText(QString::fromStdString(sms::SummaryCountsLine(*summary)));
    Label_SmsAttention->setText(QString::fromStdString(sms::SummaryAttentionLine(*summary)));
    // Red where something needs a look; grey where all is well.
    QPalette p = Label_SmsAttention->palette();
    p.setColor(QPalette::WindowText,
               sms::SummaryNeedsAttention(*summary) ? QColor(220, 0, 0) : QColor(96, 96, 96));
    Label_SmsAttention->setPalette(p);
    QString details = QString::fromStdString(sms::msg::SummaryDetails(*summary).text);
    details.replace("\r\n", "\n");
    for (QLabel* line : {Label_SmsSummary, Label_SmsAttention}) line->setToolTip(details);
}

bool SmsPage::SendSMS() {
    ShellContext& shell = form_.shell();
    sms::UploadInput input;
    input.userId = shell.settings.ID;
    input.userPw = shell.settings.PW;
    input.callBack = FieldBytes(Edt_SMS_CallBack);
    input.filePath = Edt_SelectFileName->text().toStdString();
    input.today = today_();
    net::HttpSmsGateway gateway(form_.IdHTTP1(), [] {
        return net::ActiveEndpoints().Host(net::Endpoint::SmsGatewayHost).Authority();
    });
    using Result = sms::SmsSendOutcome::Result;
    // Asked once, of the bytes that go: the file may have changed since it was chosen.
    auto askSummary = [&shell](std::string_view bytes) {
        const sms::SmsSummary summary =
            platform::RunBlocking([bytes] { return sms::SummarizeSmsFile(bytes); });
        return shell.dialogs->Show(sms::msg::ConfirmSummary(summary)) == MsgResult::Yes;
    };
    const auto out = sms::SendSmsFile(
        gateway, std::move(input), shell.settings.FaxFileDelete,
        [](const std::function<void()>& call) { platform::RunBlocking(call); }, askSummary);
    switch (out.result) {
        case Result::Unreadable:
            shell.dialogs->Show(sms::msg::SendFailed());
            std::rethrow_exception(out.readError);
        case Result::Declined:
            return false;
        case Result::Transport:
            shell.dialogs->Show(sms::msg::FailureText(out.failure));
            shell.dialogs->Show(sms::msg::SendFailed());
            // An empty answer is then judged as well: the second such box.
            shell.dialogs->Show(sms::msg::SendFailed());
            return true;
        case Result::Refused:
            shell.dialogs->Show(sms::msg::SendFailed());
            return true;
        case Result::Sent:
            break;
    }
    Memo_PreView->clear();
    shell.dialogs->Show(sms::msg::Sent());
    return true;
}

QRect SmsPage::ReportGeometry(const QRect& screen) {
    return QRect(screen.width() / 2 - 350, screen.height() / 2 - 325, 700, 650);
}

void SmsPage::JvMM_SmsReportClick() {
    ShellContext& shell = form_.shell();
    try {
        const std::string authority = net::ActiveEndpoints().Host(net::Endpoint::SmsGatewayHost).Authority();
        const QRect screen =
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
        // The title never shows the address: its query holds the password.
        reportWindow_ = OpenBrowserWindow(QString(), ReportGeometry(screen), false, "문자발송 결과리포트");
        reportWindow_->setObjectName("SmsReportWindow");
        SetWebViewUrl(reportWindow_,
                      BrowserUrl(sms::SmsReportUrl(authority, shell.settings.ID, shell.settings.PW)));
    } catch (const WebViewUnavailable& e) {
        shell.dialogs->ShowError(WebViewFailureText(e).toStdString());
    } catch (const std::exception& e) {
        ShowCaught(*shell.dialogs, e);
    }
}

QWidget* SmsPage::WebBrowser1() {
    if (!webBrowser1_) {
        webBrowser1_ = NewWebView(form_.ClientArea());
        webBrowser1_->setObjectName("WebBrowser1");
        // Beyond the client area: it loads pages but is never seen.
        webBrowser1_->setGeometry(form_.ClientArea()->width() + 40, 0, 300, 150);
        webBrowser1_->show();
    }
    return webBrowser1_;
}

void SmsPage::Btn_CallBack_ListClick() {
    if (TOruFaxCallBackForm* form = callBackForm_ ? callBackForm_() : nullptr) form->exec();
    Edt_SMS_CallBack->setText(FromCp949(form_.shell().settings.SMSCallBack));
}

void SmsPage::Btn_CallBack_AuthClick() {
    ShellContext& shell = form_.shell();
    try {
        const std::string authority = net::ActiveEndpoints().Host(net::Endpoint::SmsGatewayHost).Authority();
        SetWebViewUrl(WebBrowser1(),
                      BrowserUrl(sms::LoginCheckUrl(authority, shell.settings.SMSID, shell.settings.SMSPW)));
    } catch (const WebViewUnavailable& e) {
        shell.dialogs->ShowError(WebViewFailureText(e).toStdString());
    } catch (const std::exception& e) {
        ShowCaught(*shell.dialogs, e);
    }
}

}  // namespace orufax
