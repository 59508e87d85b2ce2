#pragma once
#include <QDialog>

namespace orufax {

// The reply-number window ("회신번호"): created at start, shown modally from the SMS page.
class TOruFaxCallBackForm : public QDialog {
    Q_OBJECT
public:
    explicit TOruFaxCallBackForm(QWidget* parent = nullptr);
};

}  // namespace orufax
