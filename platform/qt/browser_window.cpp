/*
 * Opens a web page either in a window of the program's own web view, placed and sized from a
 * QRect, or in the desktop's browser.
 */
#include "platform/qt/browser_window.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "platform/qt/web_view.h"

namespace orufax {

QWidget* OpenBrowserWindow(const QString& url, const QRect& geometry, bool resizable, const QString& title) {
    QWidget* view = NewWebView();
    view->setObjectName("BrowserWindow");
    view->setAttribute(Qt::WA_DeleteOnClose);
    // An empty title shows the address itself as the window title.
    view->setWindowTitle(title.isEmpty() ? url : title);
    view->move(geometry.topLeft());
    if (resizable)
        view->resize(geometry.size());
    else
        view->setFixedSize(geometry.size());
    SetWebViewUrl(view, QUrl(url));
    view->show();
    return view;
}

bool OpenInDesktopBrowser(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

}  // namespace orufax
