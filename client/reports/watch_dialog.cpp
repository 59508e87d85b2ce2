/*
 * A modal dialog edits the report watch's two stored values. Each time it is shown, FormShow loads
 * them from the shell's store into two spin boxes. OK sends them through Btn_SaveClick to the
 * store, and the window closes only when that write succeeds; Cancel and the close button reject
 * without storing.
 */
#include "client/reports/watch_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "client/core/errors.h"
#include "client/reports/watch_settings.h"
#include "client/shell/qt_named.h"

namespace orufax {

TOruFaxWatchForm::TOruFaxWatchForm(ShellContext& shell, QWidget* parent) : QDialog(parent), shell_(shell) {
    setObjectName("TOruFaxWatchForm");
    setWindowTitle("결과 알림 설정");
    // CustomizeWindowHint drops the decorations the platform would add, so the window has only a
    // title and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* form = new QFormLayout;
    Label_WatchMinutes = Named(new QLabel("결과 확인 간격 (분)", this), "Label_WatchMinutes");
    Edt_WatchMinutes = Named(new QSpinBox(this), "Edt_WatchMinutes");
    // The spin ranges end at the same maxima ReadWatchSettings accepts, so a saved value always
    // reads back instead of falling to its default.
    Edt_WatchMinutes->setRange(0, reports::kMaxWatchMinutes);
    Label_LateHours = Named(new QLabel("결과 지연 알림 (시간)", this), "Label_LateHours");
    Edt_LateHours = Named(new QSpinBox(this), "Edt_LateHours");
    Edt_LateHours->setRange(0, reports::kMaxLateHours);
    form->addRow(Label_WatchMinutes, Edt_WatchMinutes);
    form->addRow(Label_LateHours, Edt_LateHours);
    Label_Off = Named(new QLabel("0으로 두면 알리지 않습니다.", this), "Label_Off");
    Buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "Buttons");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Label_Off);
    layout->addWidget(Buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // OK goes through the save, not straight to accept, so a failed write can keep the window
    // open.
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] { Btn_SaveClick(); });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TOruFaxWatchForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// This runs on every show, so reopening the dialog drops unsaved edits and shows what is stored.
void TOruFaxWatchForm::FormShow() {
    const reports::WatchSettings s = reports::ReadWatchSettings(*shell_.store);
    Edt_WatchMinutes->setValue(s.minutes);
    Edt_LateHours->setValue(s.lateHours);
}

void TOruFaxWatchForm::Btn_SaveClick() {
    try {
        reports::StoreWatchSettings(*shell_.store, {Edt_WatchMinutes->value(), Edt_LateHours->value()});
    } catch (const std::exception& e) {
        ShowCaught(*shell_.dialogs, e);
        return;
    }
    accept();
}

}  // namespace orufax
