/*
 * Sets up the update window as a modal, fixed 244 by 74 dialog whose title bar has a system menu
 * and a minimise button but no close button.
 */
#include "client/shell/update_window.h"

namespace orufax {

TOruFaxUpdateForm::TOruFaxUpdateForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TOruFaxUpdateForm");
    setWindowTitle("업데이트");
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setFixedSize(244, 74);
}

}  // namespace orufax
