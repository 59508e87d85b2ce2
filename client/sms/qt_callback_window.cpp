#include "client/sms/qt_callback_window.h"

#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/core/codec.h"
#include "client/core/errors.h"
#include "client/core/registry.h"
#include "client/core/settings.h"
#include "client/shell/qt_text.h"
#include "client/sms/sms_rules.h"
#include "platform/endpoints.h"
#include "platform/http_client.h"
#include "platform/qt/blocking_call.h"
#include "platform/sms_gateway.h"

namespace orufax {

namespace {
// A failure's text for the log (CP949): characters CP949 cannot hold are dropped rather
// than losing the entry.
std::string ForLog(const std::string& utf8) {
    try {
        return Utf8ToCp949(utf8);
    } catch (const EncodingError&) {
        std::string ascii;
        for (char c : utf8)
            if (static_cast<unsigned char>(c) < 0x80) ascii += c;
        return ascii;
    }
}
}  // namespace

TOruFaxCallBackForm::TOruFaxCallBackForm(ShellContext& shell, QWidget* parent)
    : QDialog(parent), shell_(shell) {
    setObjectName("TOruFaxCallBackForm");
    setWindowTitle("회신번호");
    setModal(true);
    // Only a close box in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(180, 240);
    QFont f("굴림");
    f.setPixelSize(12);
    setFont(f);

    CallBack_List = new QTableWidget(this);
    CallBack_List->setObjectName("CallBack_List");
    // A grid with a header row measures the header's text in bold whenever its columns
    // change, which would load a font at start for a window that opens much later. The
    // header row appears when the window is first shown.
    CallBack_List->horizontalHeader()->hide();
    CallBack_List->setColumnCount(1);
    CallBack_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CallBack_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    CallBack_List->setSelectionMode(QAbstractItemView::SingleSelection);
    CallBack_List->verticalHeader()->hide();
    CallBack_List->verticalHeader()->setDefaultSectionSize(20);
    CallBack_List->horizontalHeader()->setStretchLastSection(true);
    CallBack_List->horizontalHeader()->setSectionsClickable(false);
    CallBack_List->horizontalHeader()->setHighlightSections(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CallBack_List);
    ResetGrid();
    // The grid's rows start below its fixed header row, which is row 0 for the handler.
    connect(CallBack_List, &QTableWidget::cellClicked, this,
            [this](int r, int c) { CallBack_ListClickCell(r + 1, c); });
}

TOruFaxCallBackForm::~TOruFaxCallBackForm() = default;

void TOruFaxCallBackForm::setVisible(bool visible) {
    // Before the grid is shown, so that it lays its rows out below the header.
    if (visible) CallBack_List->horizontalHeader()->show();
    QDialog::setVisible(visible);
}

void TOruFaxCallBackForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // After the window is on screen, so that it paints while the list is fetched.
    QMetaObject::invokeMethod(
        this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void TOruFaxCallBackForm::ResetGrid() {
    CallBack_List->setRowCount(0);
    auto* header = new QTableWidgetItem("회신번호");
    header->setTextAlignment(Qt::AlignCenter);
    CallBack_List->setHorizontalHeaderItem(0, header);
}

void TOruFaxCallBackForm::LogFailure(const std::string& textCp949) {
    try {
        sms::WriteLog(shell_.workDir, sms::kCallbackLogPrefix, textCp949);
    } catch (const FileError& e) {
        // The log is a help for the support desk; the user still gets the box below.
        shell_.dialogs->ShowError(std::string("활동 기록을 쓰지 못했습니다.\n") + e.what());
    }
}

void TOruFaxCallBackForm::FormShow() {
    if (fetching_ || !isVisible()) return;
    fetching_ = true;
    ResetGrid();
    const std::string smsId = shell_.settings.SMSID;
    const auto timeout = readTimeout_;
    sms::CallbackAnswer answer;
    try {
        answer = platform::RunBlocking([&] {
            const std::string authority =
                net::ActiveEndpoints().Host(net::Endpoint::FaxLinkageHost).Authority();
            net::HttpClient http;
            http.SetReadTimeout(timeout);
            auto a = net::FetchCallbackNumbers(http, authority, smsId);
            http.CloseConnection();
            return a;
        });
    } catch (const Error& e) {
        fetching_ = false;
        LogFailure(sms::LogTextFetchFailed(ForLog(e.what())));
        shell_.dialogs->Show(sms::msg::CallbackConnectionError());
        return;
    }
    fetching_ = false;
    if (answer.kind == sms::CallbackAnswer::Kind::None) return;
    if (answer.kind == sms::CallbackAnswer::Kind::Error) {
        LogFailure(sms::LogTextServiceError(answer.error));
        shell_.dialogs->Show(sms::msg::CallbackServiceError());
        return;
    }
    const auto rows = sms::CallbackRows(answer.lines);
    CallBack_List->setUpdatesEnabled(false);
    CallBack_List->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        CallBack_List->setItem(static_cast<int>(i), 0, new QTableWidgetItem(FromCp949(rows[i])));
    CallBack_List->setUpdatesEnabled(true);
}

void TOruFaxCallBackForm::CallBack_ListClickCell(int row, int col) {
    if (row <= 0 || row > CallBack_List->rowCount() || col != 0) return;
    const QTableWidgetItem* item = CallBack_List->item(row - 1, 0);
    const QString shown = item ? item->text() : QString();
    if (shell_.dialogs->Show(sms::msg::PickCallBack(shown.toStdString())) != MsgResult::Yes) return;
    const std::string number = ToCp949(shown);  // digits and dashes only
    try {
        shell_.store->WriteValues(kSettingsKey, {{value_name::kSmsCallBack, RegValue::Str(number)}});
    } catch (const RegistryError&) {
        // The store cannot be written: the number serves this run only, as designed.
    }
    shell_.settings.SMSCallBack = number;
    accept();
}

}  // namespace orufax
