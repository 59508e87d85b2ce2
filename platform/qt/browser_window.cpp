#include "platform/qt/browser_window.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWebEngineView>

namespace orufax {

QWidget* OpenBrowserWindow(const QString& url, const QRect& geometry, bool resizable, const QString& title) {
    auto* view = new QWebEngineView();
    view->setObjectName("BrowserWindow");
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(title.isEmpty() ? url : title);
    view->move(geometry.topLeft());
    if (resizable)
        view->resize(geometry.size());
    else
        view->setFixedSize(geometry.size());
    view->setUrl(QUrl(url));
    view->show();
    return view;
}

bool OpenInDesktopBrowser(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

}  // namespace orufax
