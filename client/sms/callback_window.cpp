/*
 * Gives the reply-number window its object name, title and modality; it builds no controls.
 */
#include "client/sms/callback_window.h"

namespace orufax {

TOruFaxCallBackForm::TOruFaxCallBackForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TOruFaxCallBackForm");
    setWindowTitle("회신번호");
    setModal(true);
}

}  // namespace orufax
