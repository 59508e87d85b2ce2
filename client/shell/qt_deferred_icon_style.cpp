/*
 * Wraps the platform style so that only the two tool bar extension arrows come back as icons whose
 * engine asks the base style for the real image when something first paints, measures or queries
 * it. Every engine method goes through Icon(), which fills icon_ once and answers from it
 * afterwards. Clones carry over whatever image was already made. Install() reads the current
 * application style's name, so it needs a running QApplication.
 */
#include "client/shell/qt_deferred_icon_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace orufax {

DeferredStandardIconEngine::DeferredStandardIconEngine(QStyle* style, QStyle::StandardPixmap which,
                                                       Qt::LayoutDirection direction)
    : style_(style), which_(which), direction_(direction) {}

// style_ is a QPointer, so a base style that has since been destroyed reads as null here and
// yields an empty QIcon instead of a call on a freed object.
const QIcon& DeferredStandardIconEngine::Icon() {
    if (!icon_) {
        QStyleOption option;
        option.direction = direction_;
        icon_ = style_ ? style_->standardIcon(which_, &option, nullptr) : QIcon();
    }
    return *icon_;
}

void DeferredStandardIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                                       QIcon::State state) {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap DeferredStandardIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return Icon().pixmap(size, mode, state);
}

QPixmap DeferredStandardIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                                 qreal scale) {
    // QIcon takes a logical size plus a device pixel ratio. For example, a request for 32x32 at
    // scale 2 asks for a 16x16 pixmap at ratio 2, which is 32 device pixels.
    return Icon().pixmap(size / scale, scale, mode, state);
}

QSize DeferredStandardIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return Icon().actualSize(size, mode, state);
}

QList<QSize> DeferredStandardIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    return Icon().availableSizes(mode, state);
}

// Whether the icon is null can only be known from the style's answer, so even this query makes the
// icon.
bool DeferredStandardIconEngine::isNull() { return Icon().isNull(); }

QString DeferredStandardIconEngine::key() const { return QStringLiteral("OruFaxDeferredStandardIcon"); }

QIconEngine* DeferredStandardIconEngine::clone() const {
    auto* copy = new DeferredStandardIconEngine(style_, which_, direction_);
    // An image already made is shared with the copy, so the clone does not ask the style a second
    // time.
    copy->icon_ = icon_;
    return copy;
}

QIcon DeferredIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                      const QWidget* widget) const {
    if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(which, option, widget);
    // The direction is taken from the option first, then the widget, then the application. For
    // example, a right-to-left option wins over a left-to-right widget.
    const Qt::LayoutDirection direction = option   ? option->direction
                                          : widget ? widget->layoutDirection()
                                                   : QGuiApplication::layoutDirection();
    return QIcon(new DeferredStandardIconEngine(baseStyle(), which, direction));
}

void DeferredIconStyle::Install() {
    // A new instance of the current style is made by name for the proxy to wrap. setStyle then
    // puts the proxy in place of the application's present style.
    QApplication::setStyle(new DeferredIconStyle(QStyleFactory::create(QApplication::style()->name())));
}

}  // namespace orufax
