#pragma once
// The main window's SMS page and menu: choosing and checking an SMS data file, the upload
// to the SMS gateway, the SMS report window, and the two reply-number buttons. Rules live
// in sms_rules; this class reads the controls, calls them and shows what they return.
#include <QObject>
#include <QRect>
#include <QString>
#include <chrono>
#include <functional>

class QWidget;

namespace orufax {

class TOruFaxMainForm;
class TOruFaxCallBackForm;

class SmsPage : public QObject {
    Q_OBJECT
public:
    SmsPage(TOruFaxMainForm& form, TOruFaxCallBackForm* callBackForm);

    void JvMM_SmsSendClick();
    void Btn_SelectSMSFileClick();
    void Btn_SendSMSClick();
    void JvMM_SmsReportClick();
    void Btn_CallBack_ListClick();
    void Btn_CallBack_AuthClick();
    // One upload of the file named in Edt_SelectFileName.
    void SendSMS();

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

private:
    TOruFaxMainForm& form_;
    TOruFaxCallBackForm* callBackForm_;
    std::function<std::chrono::year_month_day()> today_;
    QWidget* webBrowser1_ = nullptr;
    QWidget* reportWindow_ = nullptr;
    // An upload is under way: its wait lets clicks through, and a second click on the
    // send button must not send the batch twice.
    bool sending_ = false;
    // Counts file choices and send attempts: a file check that finishes after a newer
    // choice or a send leaves the page alone.
    unsigned choice_ = 0;
};

// Installs the SMS page's handlers on a main window (the window owns the page).
SmsPage* InstallSmsPage(TOruFaxMainForm& form, TOruFaxCallBackForm* callBackForm);

}  // namespace orufax
