/*
 * Builds the settings dialog as fixed-geometry fields in a Fax group and an SMS group, and refills
 * those fields from the shell's settings each time the dialog is shown. Saving runs in order:
 * every field to CP949, then the form check, then the host's SMS menu, then the store, and then
 * the in-memory settings and the host's page and folder. A conversion or validation failure leaves
 * the dialog open with what was typed. The two folder fields are read-only and open a folder
 * picker on a mouse release, through the dialog's event filter.
 */
#include "client/shell/qt_config_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "client/core/errors.h"
#include "client/shell/messages.h"
#include "client/shell/qt_named.h"
#include "client/shell/qt_text.h"

namespace orufax {

namespace {
const QColor kGrey(128, 128, 128);

QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, 70, 21);
    return l;
}

// Each group is a column of rows: a label on the left, its control on the right.
struct Rows {
    QWidget* group;
    // The top of the next row. Each Add advances it by 26, so the fax group's eight rows run from
    // 22 to 204 and end at 225, inside the group's height of 236.
    int y;
    template <typename W>
    W* Add(const char* label, W* control, const char* name) {
        AddLabel(group, label, 10, y);
        control->setObjectName(name);
        control->setGeometry(80, y, 192, 21);
        y += 26;
        return control;
    }
};

// Disabled SMS fields get grey base and window colours; auto-fill makes the background actually
// paint with them.
void SetFieldColour(QLineEdit* e, bool on) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, on ? Qt::white : kGrey);
    p.setColor(QPalette::Window, on ? Qt::white : kGrey);
    e->setPalette(p);
    e->setAutoFillBackground(true);
}
}  // namespace

TOruFaxConfigForm::TOruFaxConfigForm(ShellContext& shell, ConfigHost& host, QWidget* parent)
    : QDialog(parent), shell_(shell), host_(host) {
    setObjectName("TOruFaxConfigForm");
    setWindowTitle("환경설정");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(300, 420);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // The text of a folder field changes only through the picker that the event filter opens on a
    // click.
    auto folderField = [this](QLineEdit* e) {
        e->setReadOnly(true);
        e->setCursor(Qt::PointingHandCursor);
        e->installEventFilter(this);
        return e;
    };
    auto passwordField = [](QLineEdit* e) {
        e->setEchoMode(QLineEdit::Password);
        return e;
    };

    auto* fax = Named(new QGroupBox(" Fax 설정 ", this), "GroupBox_Fax");
    fax->setGeometry(8, 8, 284, 236);
    Rows f{fax, 22};
    Edt_ID = f.Add("사용자ID", new QLineEdit(fax), "Edt_ID");
    Edt_PW = f.Add("사용자PW", passwordField(new QLineEdit(fax)), "Edt_PW");
    Edt_FaxDir = f.Add("기본경로", folderField(new QLineEdit(fax)), "Edt_FaxDir");
    Edt_FaxFileEXT = f.Add("파일형태", new QLineEdit(fax), "Edt_FaxFileEXT");
    CB_FaxFileType = f.Add("양식설정", new QComboBox(fax), "CB_FaxFileType");
    CB_FaxFileType->addItems({"협회양식", "텍스트양식", "솔베인양식"});
    CB_FaxFileType->setEditable(false);
    ChkBox_SentDelete = f.Add("삭제설정", new QCheckBox("전송 후 원본삭제", fax), "ChkBox_SentDelete");
    ChkBox_PassiveSend = f.Add("전송 FTP", new QCheckBox("Passive모드 사용", fax), "ChkBox_PassiveSend");
    ChkBox_PassiveReport = f.Add("수신 FTP", new QCheckBox("Passive모드 사용", fax), "ChkBox_PassiveReport");

    auto* sms = Named(new QGroupBox(" SMS 설정 ", this), "GroupBox_SMS");
    sms->setGeometry(8, 252, 284, 124);
    // The SMS switch sits on the group's title row at y 0, which is why this group's rows start
    // lower, at 26.
    ChkBox_SMSUse = Named(new QCheckBox("SMS 사용", sms), "ChkBox_SMSUse");
    ChkBox_SMSUse->setGeometry(190, 0, 86, 18);
    Rows m{sms, 26};
    Edt_SMSID = m.Add("사용자ID", new QLineEdit(sms), "Edt_SMSID");
    Edt_SMSPW = m.Add("사용자PW", passwordField(new QLineEdit(sms)), "Edt_SMSPW");
    Edt_SMSDir = m.Add("기본경로", folderField(new QLineEdit(sms)), "Edt_SMSDir");

    auto* save = Named(new QPushButton("저 장", this), "Btn_Save");
    save->setGeometry(70, 386, 75, 25);
    auto* close = Named(new QPushButton("닫 기", this), "Btn_Close");
    close->setGeometry(155, 386, 75, 25);
    // With neither button auto-default, pressing Enter in a field neither saves nor closes.
    save->setAutoDefault(false);
    close->setAutoDefault(false);

    connect(save, &QPushButton::clicked, this, [this] { Btn_SaveClick(); });
    connect(close, &QPushButton::clicked, this, [this] { Btn_CloseClick(); });
    connect(ChkBox_SMSUse, &QCheckBox::clicked, this, [this] { ChkBox_SMSUseClick(); });
}

void TOruFaxConfigForm::showEvent(QShowEvent* event) {
    FormShow();
    // FormShow refills every field before each showing, so edits abandoned with Close are
    // discarded; the dialog is then centred on its screen's available area.
    move(screen()->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

bool TOruFaxConfigForm::eventFilter(QObject* watched, QEvent* event) {
    // A release, not a press, opens the picker, and the event still goes on to the dialog's own
    // handling.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Edt_FaxDir) Edt_FaxDirClick();
        if (watched == Edt_SMSDir) Edt_SMSDirClick();
    }
    return QDialog::eventFilter(watched, event);
}

void TOruFaxConfigForm::SetSmsFieldsEnabled(bool on) {
    for (QLineEdit* e : {Edt_SMSID, Edt_SMSPW, Edt_SMSDir}) {
        e->setEnabled(on);
        SetFieldColour(e, on);
    }
}

void TOruFaxConfigForm::FormShow() {
    const Settings& s = shell_.settings;
    Edt_ID->setText(FromCp949(s.ID));
    Edt_PW->setText(FromCp949(s.PW));
    ChkBox_SMSUse->setChecked(s.SmsOn());
    SetSmsFieldsEnabled(s.SmsOn());
    Edt_SMSID->setText(FromCp949(s.SMSID));
    Edt_SMSPW->setText(FromCp949(s.SMSPW));
    Edt_FaxDir->setText(FromCp949(s.Folder));
    ChkBox_SentDelete->setChecked(s.FaxFileDelete);
    ChkBox_PassiveSend->setChecked(s.PassiveSend);
    ChkBox_PassiveReport->setChecked(s.PassiveReport);
    Edt_SMSDir->setText(FromCp949(s.SMSFolder));
    // A stored form number outside 0..2 leaves the combo with no selection (index -1), and -1 is
    // what a save then reads back unless a form is picked.
    CB_FaxFileType->setCurrentIndex(s.FaxFileType >= 0 && s.FaxFileType <= 2 ? s.FaxFileType : -1);
    Edt_FaxFileEXT->setText(FromCp949(s.FaxFileEXT));
}

void TOruFaxConfigForm::ChkBox_SMSUseClick() { SetSmsFieldsEnabled(ChkBox_SMSUse->isChecked()); }

void TOruFaxConfigForm::Edt_FaxDirClick() {
    // When the picker gives nothing back, the field keeps its text.
    if (auto dir = shell_.dialogs->PickFolder(Edt_FaxDir->text().toStdString()))
        Edt_FaxDir->setText(QString::fromStdString(*dir));
}

void TOruFaxConfigForm::Edt_SMSDirClick() {
    if (auto dir = shell_.dialogs->PickFolder(Edt_SMSDir->text().toStdString()))
        Edt_SMSDir->setText(QString::fromStdString(*dir));
}

void TOruFaxConfigForm::Btn_CloseClick() { reject(); }

void TOruFaxConfigForm::Btn_SaveClick() {
    SettingsForm f;
    // Every field must be CP949 text before anything is checked or stored.
    struct Field {
        QLineEdit* edit;
        const char* label;
        std::string* into;
    } fields[] = {
        {Edt_ID, "사용자ID", &f.ID},
        {Edt_PW, "사용자PW", &f.PW},
        {Edt_FaxDir, "기본경로", &f.Folder},
        {Edt_FaxFileEXT, "파일형태", &f.FaxFileEXT},
        {Edt_SMSID, "SMS 사용자ID", &f.SMSID},
        {Edt_SMSPW, "SMS 사용자PW", &f.SMSPW},
        {Edt_SMSDir, "SMS 기본경로", &f.SMSFolder},
    };
    // The loop stops at the first field that fails, so only that one is reported; the SMS fields
    // are converted even when SMS is off.
    for (auto& field : fields) {
        try {
            *field.into = ToCp949(field.edit->text());
        } catch (const EncodingError& e) {
            shell_.dialogs->Show(msg::FieldNotCp949(field.label, e.what()));
            return;
        }
    }
    f.FaxFileType = CB_FaxFileType->currentIndex();
    f.FaxFileDelete = ChkBox_SentDelete->isChecked();
    f.PassiveSend = ChkBox_PassiveSend->isChecked();
    f.PassiveReport = ChkBox_PassiveReport->isChecked();
    f.SMSUse = ChkBox_SMSUse->isChecked();

    // Either invalid result shows its box and returns, with nothing stored and the dialog still
    // open.
    switch (ValidateSettingsForm(f)) {
        case FormCheck::FaxInvalid:
            shell_.dialogs->Show(msg::FaxFormInvalid());
            return;
        case FormCheck::SmsInvalid:
            shell_.dialogs->Show(msg::SmsFormInvalid());
            return;
        case FormCheck::Ok:
            break;
    }
    // The SMS menu follows the checkbox before the store is tried, so it changes even when storing
    // then fails.
    host_.SetSmsMenuVisible(f.SMSUse);
    std::string failure;
    // A failure of type Error is kept in `failure`, so the values still take effect for this run.
    try {
        StoreSettingsForm(*shell_.store, *shell_.secrets, f);
    } catch (const Error& e) {
        failure = e.what();
    } catch (const std::exception& e) {
        // Nothing is known to be stored, and the dialog stays open with what was typed.
        ShowCaught(*shell_.dialogs, e);
        return;
    }
    ApplySettingsForm(shell_.settings, f);
    host_.ClearFaxFile();
    // The form number doubles as the page index, so the chosen form's page is shown.
    host_.ShowPage(f.FaxFileType);
    host_.SetFolderText(f.Folder);
    if (!failure.empty()) {
        // The values hold for this run, but the user must not believe they were kept.
        shell_.dialogs->Show(msg::SaveFailed(failure));
        return;
    }
    shell_.dialogs->Show(msg::Saved());
    // Only a save that was fully stored closes the dialog; a store failure leaves it open after
    // its warning.
    accept();
}

}  // namespace orufax
