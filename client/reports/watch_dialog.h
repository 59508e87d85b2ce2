#pragma once
// The report watch's settings ("결과 알림 설정"): how often the program fetches the
// reports in the background, and after how many hours a job without its report is
// announced as late. Its two values are stored beside the settings window's, which does
// not show them.
#include <QDialog>

#include "client/shell/startup.h"

class QDialogButtonBox;
class QLabel;
class QSpinBox;

namespace orufax {

class TOruFaxWatchForm : public QDialog {
    Q_OBJECT
public:
    TOruFaxWatchForm(ShellContext& shell, QWidget* parent = nullptr);

    // Reads the stored values into the fields.
    void FormShow();
    // Stores the fields' values and closes; a store that cannot be written is told and the
    // window stays open.
    void Btn_SaveClick();

    QLabel* Label_WatchMinutes;
    QSpinBox* Edt_WatchMinutes;
    QLabel* Label_LateHours;
    QSpinBox* Edt_LateHours;
    QLabel* Label_Off;
    QDialogButtonBox* Buttons;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ShellContext& shell_;
};

}  // namespace orufax
