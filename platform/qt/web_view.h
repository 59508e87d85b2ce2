#pragma once
// Web views (Qt WebEngine) without loading the web engine at start. The engine is a large
// library set that a program linked to it loads, relocates and initialises (a GL context
// included) before its first window can show; most starts of OruFax never show a web
// page. So the web view lives in a small module carried inside the program and loaded
// when the first view is asked for. Views made here are plain QWebEngineView objects.
#include <QString>
#include <stdexcept>

class QUrl;
class QWidget;

namespace orufax {

// The web engine could not be loaded; what() says why (the loader's own text).
class WebViewUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new web view with `parent` (none: a window of its own). Throws WebViewUnavailable.
QWidget* NewWebView(QWidget* parent = nullptr);

// Lets a view made by NewWebView navigate to `url`.
void SetWebViewUrl(QWidget* view, const QUrl& url);

// What the user reads when no web view could be made: a Korean line, then the detail.
QString WebViewFailureText(const WebViewUnavailable& e);

}  // namespace orufax
