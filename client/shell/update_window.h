#pragma once
#include <QDialog>

namespace orufax {

// The program-update window ("업데이트"): created at start and shown modally by the update
// check when a newer version is offered.
class TOruFaxUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TOruFaxUpdateForm(QWidget* parent = nullptr);
};

}  // namespace orufax
