#pragma once
// The program's style: the platform's own, except that the extension arrow of a menu bar
// or tool bar is made only when it is first painted or asked about. Qt gives every menu
// bar such an arrow at creation; making it means probing the image format plugins, which
// costs the start more than a page of the main window, for an arrow that a window as
// narrow as ours never shows.
#include <QIcon>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <optional>

namespace orufax {

// An icon of a style, asked of the style on first use and kept from then on.
class DeferredStandardIconEngine : public QIconEngine {
public:
    DeferredStandardIconEngine(QStyle* style, QStyle::StandardPixmap which, Qt::LayoutDirection direction);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    const QIcon& Icon();

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    Qt::LayoutDirection direction_;
    std::optional<QIcon> icon_;
};

class DeferredIconStyle : public QProxyStyle {
public:
    // Wraps the given style, or the one the application would have chosen itself.
    explicit DeferredIconStyle(QStyle* base = nullptr) : QProxyStyle(base) {}
    // Makes the application's style (the one it was started with, as chosen by the user or
    // the platform) one of these.
    static void Install();
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace orufax
