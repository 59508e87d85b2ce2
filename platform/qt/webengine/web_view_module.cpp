// The web view module: the only code of OruFax that is linked to Qt WebEngine. The
// program loads it when it needs its first web view (platform/qt/web_view.cpp).
#include <QWebEngineView>

extern "C" __attribute__((visibility("default"))) QWidget* orufax_new_web_view(QWidget* parent) {
    return new QWebEngineView(parent);
}
