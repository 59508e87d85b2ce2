#include "notice/lf_notice_unit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>

#include "client/core/codec.h"
#include "client/core/errors.h"
#include "notice/lf_var.h"
#include "notice/notice_rules.h"

namespace orufax::notice {

namespace {
constexpr int kMargin = 8;
}

TLF_Notice_Form::TLF_Notice_Form(QWidget* parent)
    : QWidget(parent,
              // A tool window stays out of the task bar; close box only, never resized.
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                  Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("LF_Notice_Form");
    setWindowTitle(QString::fromUtf8("루모팩스 공지사항"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    WebBrowser1 = new QWebEngineView(this);
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->setGeometry(0, 0, 569, 409);

    btn_close = new QPushButton(QString::fromUtf8("닫기"), this);
    btn_close->setObjectName("btn_close");
    btn_close->setFixedSize(75, 25);
    connect(btn_close, &QPushButton::clicked, this, &TLF_Notice_Form::btn_closeClick);

    cbx_close = new QCheckBox(QString::fromUtf8("오늘하루 열지 않음"), this);
    cbx_close->setObjectName("cbx_close");
    cbx_close->setFixedSize(129, 17);
    cbx_close->setChecked(false);

    setFixedSize(kDesignedWidth, kDesignedHeight);
    // The window's creation does nothing more: what it shows is decided at start and at
    // the first showing.
    PlaceControls();
}

void TLF_Notice_Form::PlaceControls() {
    btn_close->move(width() - kMargin - btn_close->width(), height() - kMargin - btn_close->height());
    cbx_close->move(kMargin, btn_close->y() + (btn_close->height() - cbx_close->height()) / 2);
}

void TLF_Notice_Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceControls();
}

void TLF_Notice_Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        FormShow();
    }
}

void TLF_Notice_Form::FormShow() {
    const NoticeLayout layout = ParseDescription(NoticeInfo);
    const WindowSize size = ComputeWindowSize(layout);
    WebBrowser1->setGeometry(0, 0, size.viewWidth, size.viewHeight);

    // The description gives the outer size, frame and caption included; the frame is
    // known only where a window manager already framed the window.
    QMargins frame;
    if (QWindow* w = windowHandle()) frame = w->frameMargins();
    const int clientWidth = std::max(1, size.outerWidth - frame.left() - frame.right());
    const int clientHeight = std::max(1, size.outerHeight - frame.top() - frame.bottom());
    setFixedSize(clientWidth, clientHeight);

    if (layout.pageGiven) {
        // An empty page field shows the notice folder itself (the base address).
        std::string page;
        try {
            page = Cp949ToUtf8(layout.page);
        } catch (const EncodingError&) {
            // Not CP949: the bytes go to the server as they are, percent-encoded.
            page = QUrl::toPercentEncoding(
                       QByteArray(layout.page.data(), static_cast<qsizetype>(layout.page.size())),
                       "/?#&=;:@!$'()*+,~")
                       .toStdString();
        }
        WebBrowser1->setUrl(QUrl(QString::fromStdString(BaseURL + page), QUrl::TolerantMode));
    }

    // Centred with the final size.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const int outerW = clientWidth + frame.left() + frame.right();
        const int outerH = clientHeight + frame.top() + frame.bottom();
        move(area.x() + (area.width() - outerW) / 2, area.y() + (area.height() - outerH) / 2);
    }
}

void TLF_Notice_Form::btn_closeClick() { close(); }

bool TLF_Notice_Form::FormCloseQuery() {
    if (cbx_close->isChecked() && !ForcedMode) WriteDayFlag(DayFlagPath());
    return true;
}

void TLF_Notice_Form::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        event->accept();
        emit closed();
    } else {
        event->ignore();
    }
}

}  // namespace orufax::notice
