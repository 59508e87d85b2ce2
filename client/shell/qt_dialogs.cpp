/*
 * Shows the core's message boxes and file pickers through Qt. A box description's icon, button
 * set, default choice and topmost flag are mapped onto a QMessageBox, and its result is mapped
 * back to MsgResult. For each picker, an empty answer becomes no value. Every dialog is owned by
 * the active modal widget, or failing that the active window, so it opens over what the user is
 * working in.
 */
#include "client/shell/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace orufax {

namespace {
// This returns null when no window of the application is active, and the dialog then opens without
// an owner.
QWidget* Owner() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    return w;
}
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

MsgResult QtDialogs::Show(const MessageBox& box) {
    // A topmost box gets no owner and stays above all windows, not only above this program's own.
    QMessageBox mb(box.topmost ? nullptr : Owner());
    if (box.topmost) mb.setWindowFlag(Qt::WindowStaysOnTopHint);
    mb.setWindowTitle(Q(box.title));
    QString text = Q(box.text);
    // Texts written with CR LF line ends are reduced to single line feeds, so each break shows as
    // one line.
    text.replace("\r\n", "\n");
    // A text may carry a document's name, a report's field or a server's answer: shown as
    // it is, blanks included, never as markup.
    mb.setTextFormat(Qt::PlainText);
    mb.setText(text);
    switch (box.icon) {
        case MsgIcon::None:
            mb.setIcon(QMessageBox::NoIcon);
            break;
        case MsgIcon::Information:
            mb.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Warning:
            mb.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Error:
            mb.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Question:
            mb.setIcon(QMessageBox::Question);
            break;
    }
    switch (box.buttons) {
        case MsgButtons::Ok:
            mb.setStandardButtons(QMessageBox::Ok);
            break;
        case MsgButtons::OkCancel:
            mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MsgButtons::YesNo:
            mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
    }
    // Only two-button boxes have a second button to make the default. An Ok box keeps Qt's own
    // default.
    if (box.secondIsDefault) {
        switch (box.buttons) {
            case MsgButtons::Ok:
                break;
            case MsgButtons::OkCancel:
                mb.setDefaultButton(QMessageBox::Cancel);
                break;
            case MsgButtons::YesNo:
                mb.setDefaultButton(QMessageBox::No);
                break;
        }
    }
    switch (mb.exec()) {
        case QMessageBox::Cancel:
            return MsgResult::Cancel;
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        default:
            // Ok ends up here, as does anything unexpected. An OK/Cancel box that was left with no
            // button clicked counts as Cancel. Every other case counts as Ok.
            return box.buttons == MsgButtons::OkCancel && mb.clickedButton() == nullptr ? MsgResult::Cancel
                                                                                        : MsgResult::Ok;
    }
}

std::optional<std::string> QtDialogs::PickFile(const FilePick& pick) {
    // The filter is the name followed by the pattern in brackets, for example "Text (*.txt)",
    // which is the form QFileDialog parses.
    QString filter = Q(pick.filterName) + " (" + Q(pick.filterPattern) + ")";
    QString path = QFileDialog::getOpenFileName(Owner(), Q(pick.title), Q(pick.startFolder), filter);
    // An empty path means the user cancelled the picker.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtDialogs::PickSaveFile(const FilePick& pick) {
    QString filter = Q(pick.filterName) + " (" + Q(pick.filterPattern) + ")";
    QString path = QFileDialog::getSaveFileName(Owner(), Q(pick.title), Q(pick.startFolder), filter);
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtDialogs::PickFolder(const std::string& startFolder) {
    QString path = QFileDialog::getExistingDirectory(Owner(), QString(), Q(startFolder));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

void QtDialogs::ShowError(const std::string& text) {
    // The error box always has the program's name as its title and a single OK button.
    QMessageBox mb(QMessageBox::Critical, "OruFax", QString(), QMessageBox::Ok, Owner());
    mb.setTextFormat(Qt::PlainText);
    mb.setText(Q(text));
    mb.exec();
}

}  // namespace orufax
