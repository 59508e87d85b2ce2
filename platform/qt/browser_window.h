#pragma once
#include <QRect>
#include <QString>

class QWidget;

namespace orufax {

// A small browser window of our own (an embedded web view), without tool bar, at a fixed
// place and size. It deletes itself when closed. Returns the window; throws
// WebViewUnavailable (platform/qt/web_view.h) when no web view can be made.
QWidget* OpenBrowserWindow(const QString& url, const QRect& geometry, bool resizable,
                           const QString& title = {});

// Opens an address in the desktop's browser; false when no browser took it.
bool OpenInDesktopBrowser(const QString& url);

}  // namespace orufax
