/*
 * Builds the controls that the main window's pages share, each parented to its page, placed at
 * fixed pixel geometry inside the client area and, where tests or handlers need it, named through
 * Named. The page class calls AddPage first, because Heading takes the font the page inherits once
 * it sits in the page list. It then adds its own controls with these builders, and the footer ties
 * the logo and exit button to the PageHost's handlers. The logo picture is decoded once and shared
 * by every page.
 */
#include "client/shell/qt_page_parts.h"

#include <QImageReader>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "client/shell/page_host.h"
#include "client/shell/qt_application.h"

namespace orufax::page_parts {

namespace {

// The logo is ours and a PNG. Read as a PNG and only as one: left to guess, Qt would ask
// every installed image plugin whether it knows the bytes, loading each of them (and the
// libraries behind them) while the first window is built. Read once for all pages.
const QImage& LogoPicture() {
    // A function-local static is initialised once, on the first call, even when several threads
    // call at the same moment.
    static const QImage logo = [] {
        QImageReader reader(QStringLiteral(":/logo.png"), "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    return logo;
}

// A label that acts as the logo picture: hand cursor, click opens the home page.
class LogoImage : public QLabel {
public:
    LogoImage(QWidget* parent, std::function<void()> onClick) : QLabel(parent), onClick_(std::move(onClick)) {
        setPixmap(QPixmap::fromImage(LogoPicture()));
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Runs on the release of any mouse button, after QLabel's own handling.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        onClick_();
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

QPushButton* Button(QWidget* parent, const QString& caption, const char* name, QRect geometry) {
    auto* b = Named(new QPushButton(caption, parent), name);
    b->setGeometry(geometry);
    // Keeps the button from becoming the default button when it has focus, so Enter does not press
    // it.
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(QWidget* parent, const QString& text, QRect geometry, const char* name) {
    auto* l = new QLabel(text, parent);
    // A label may be given a document's own text (its subject): shown as it is, never as markup.
    l->setTextFormat(Qt::PlainText);
    // With no name, objectName stays empty and the label cannot be found by name.
    if (name) l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

QLineEdit* ReadOnlyField(QWidget* parent, const char* name, QRect geometry) {
    auto* e = Named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setGeometry(geometry);
    return e;
}

QPlainTextEdit* Preview(QWidget* parent, const char* name, QRect geometry) {
    auto* m = Named(new QPlainTextEdit(parent), name);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont f(InstalledFontFamily("굴림체"));
    f.setPixelSize(12);
    // The TypeWriter hint makes font matching prefer a fixed-pitch face if the named family is not
    // found.
    f.setStyleHint(QFont::TypeWriter);
    m->setFont(f);
    m->setGeometry(geometry);
    return m;
}

QLabel* Heading(QWidget* page, const QString& text, int y, const char* name) {
    // The label spans the full client width, so centring puts the text in the middle of the page.
    auto* l = Label(page, text, QRect(0, y, kClientWidth, 32), name);
    // The page's font is the one it inherits from the page list, which is why the page must
    // already be inserted.
    QFont big = page->font();
    big.setPixelSize(24);
    big.setBold(true);
    l->setFont(big);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QPushButton* SendButton(QWidget* page, const char* name) {
    // Sits at x 212 and ends at 297, five pixels left of the exit button at 302.
    return Button(page, "  전  송", name, QRect(212, kSendRowY, 85, 28));
}

FileRow AddFileRow(QWidget* page, const char* label, const char* field, const char* pick, const char* preview,
                   const char* send) {
    // The field runs from x 64 to 310, the pick button from 314 to 387, and the preview ends at y
    // 310, above the send row at 318.
    Label(page, label, QRect(8, 80, 56, 21));
    return {ReadOnlyField(page, field, QRect(64, 80, 246, 21)),
            Button(page, "파일선택", pick, QRect(314, 79, 73, 23)),
            Preview(page, preview, QRect(8, 108, 379, 202)), SendButton(page, send)};
}

QPushButton* AddFooter(PageHost& host, QWidget* page, const char* imageName, const char* exitName) {
    // Both lambdas capture host by reference, so host must outlive the page's controls.
    auto* image = new LogoImage(page, [&host] { host.Image1Click(); });
    image->setObjectName(imageName);
    image->setGeometry(6, kFooterY + 2, 151, 35);
    QFont bold = host.Window()->font();
    bold.setBold(true);
    auto* desk = Label(page, "= 고객지원부 =", QRect(200, kFooterY + 2, 190, 16), "Label_Support");
    desk->setFont(bold);
    desk->setAlignment(Qt::AlignCenter);
    auto* phone = Label(page, "주간 : " + QString::fromStdString(host.shell().addresses.supportPhone),
                        QRect(200, kFooterY + 20, 190, 16), "Label_SupportPhone");
    phone->setAlignment(Qt::AlignCenter);
    auto* exit = Button(page, "  종  료", exitName, QRect(302, kSendRowY, 85, 28));
    // With the window as the connection's context, the connection is dropped when the window is
    // destroyed.
    QObject::connect(exit, &QPushButton::clicked, host.Window(), [&host] { host.Btn_ExitFax0Click(); });
    return exit;
}

QWidget* AddPage(PageHost& host, Page which, const char* name) {
    // Created without a parent; insertWidget makes the stack its parent.
    QWidget* page = Named(new QWidget(), name);
    QStackedWidget* list = host.PageList();
    const int index = static_cast<int>(which);
    QWidget* standIn = list->widget(index);
    const bool shown = list->currentIndex() == index;
    list->insertWidget(index, page);
    // Set before the removal, because removing the current widget would make the stack switch to
    // another page.
    if (shown) list->setCurrentWidget(page);
    list->removeWidget(standIn);
    // removeWidget only takes the widget out of the stack, so it is deleted here.
    delete standIn;
    return page;
}

}  // namespace orufax::page_parts
