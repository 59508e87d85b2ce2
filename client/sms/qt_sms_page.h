#pragma once
// The main window's SMS page and menu: choosing and checking an SMS data file, the upload
// to the SMS gateway, the SMS report window, and the two reply-number buttons. Rules live
// in sms_rules; this class builds the controls, reads them, calls the rules and shows what
// they return.
#include <QObject>
#include <QRect>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "client/sms/sms_summary.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace orufax {

class PageHost;
class TOruFaxCallBackForm;

class SmsPage : public QObject {
    Q_OBJECT
public:
    // Puts the page at its place in the main window's page list.
    explicit SmsPage(PageHost& form);
    // The reply-number window "불러오기" opens (made after the main window).
    // Asked for when the reply-number window opens (made then by the program).
    void SetCallBackForm(std::function<TOruFaxCallBackForm*()> callBackForm) {
        callBackForm_ = std::move(callBackForm);
    }
    // The first showing: the stored reply number.
    void FormShow();

    void JvMM_SmsSendClick();
    void Btn_SelectSMSFileClick();
    void Btn_SendSMSClick();
    void JvMM_SmsReportClick();
    void Btn_CallBack_ListClick();
    void Btn_CallBack_AuthClick();
    // One upload of the file named in Edt_SelectFileName, after the batch's summary is
    // asked about; false when the clerk said no there (nothing was sent).
    bool SendSMS();

    // The main window's embedded web view, outside its visible area; made on first use
    // (throws WebViewUnavailable when none can be made).
    QWidget* WebBrowser1();
    // Where the SMS report window goes: centred, 700 x 650.
    static QRect ReportGeometry(const QRect& screen);

    // The day of an upload's subject (tests fix it).
    void SetClock(std::function<std::chrono::year_month_day()> today) { today_ = std::move(today); }
    bool Sending() const { return sending_; }
    // The last SMS report window opened (tests look at it).
    QWidget* LastReportWindow() const { return reportWindow_; }

    QWidget* JvStandardPage_SMS = nullptr;
    QLineEdit* Edt_SMS_CallBack = nullptr;
    QPushButton* Btn_CallBack_List = nullptr;
    QPushButton* Btn_CallBack_Auth = nullptr;
    QLineEdit* Edt_SelectFileName = nullptr;
    QPushButton* Btn_SelectSMSFile = nullptr;
    QPlainTextEdit* Memo_PreView = nullptr;
    QPushButton* Btn_SendSMS = nullptr;
    QPushButton* Btn_ExitSMS = nullptr;
    // The batch's summary, beside the send button, in the send row's free space: its
    // counts, and what needs a look; a click on either shows it whole.
    QLabel* Label_SmsSummary = nullptr;
    QLabel* Label_SmsAttention = nullptr;

private:
    // Shows the summary of the chosen file, or nothing (nullptr), beside the preview.
    void ShowSummary(const sms::SmsSummary* summary);
    void ClearChoice();

    PageHost& form_;  // the main window, as far as a page sees it
    std::function<TOruFaxCallBackForm*()> callBackForm_;
    std::function<std::chrono::year_month_day()> today_;
    QWidget* webBrowser1_ = nullptr;
    QWidget* reportWindow_ = nullptr;
    // An upload is under way: its wait lets clicks through, and a second click on the
    // send button must not send the batch twice.
    bool sending_ = false;
    // Counts file choices and send attempts: a file check that finishes after a newer
    // choice or a send leaves the page alone.
    unsigned choice_ = 0;
    std::optional<sms::SmsSummary> summary_;  // of the file shown, while one is
};

}  // namespace orufax
