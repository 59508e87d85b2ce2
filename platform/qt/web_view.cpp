#include "platform/qt/web_view.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QUrl>
#include <QWidget>
#include <string>

#include "platform/embedded_module.h"

extern "C" const char orufax_web_view_module_begin[];
extern "C" const char orufax_web_view_module_end[];

// Qt Gui's global share context, which Qt WebEngine renders with; the engine makes and
// sets it itself when it is loaded before the application object exists.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace orufax {

namespace {

using NewViewFn = QWidget* (*)(QWidget*);

// What the engine would have set up at start had it been linked: contexts shared with
// its global one. Done before the module (and the engine with it) is loaded, so that the
// engine finds them as it would at start.
QtMessageHandler previousHandler = nullptr;

// Qt warns that the attribute belongs before the application object; here it is set on
// purpose later, before anything that reads it exists, and the warning would only
// mislead whoever reads the program's output.
void DropLateAttributeWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("AA_ShareOpenGLContexts"))) return;
    if (previousHandler) previousHandler(type, context, text);
}

void PrepareSharedContexts() {
    if (qt_gl_global_share_context()) return;  // the engine was linked and did it
    previousHandler = qInstallMessageHandler(DropLateAttributeWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previousHandler);
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

NewViewFn LoadModule() {
    // Prepared before the module (and the engine with it) is loaded.
    PrepareSharedContexts();
    std::string problem;
    void* module = LoadEmbeddedModule(orufax_web_view_module_begin, orufax_web_view_module_end,
                                      "orufax-web-view", problem);
    if (!module) throw WebViewUnavailable("cannot load the web view module: " + problem);
    auto fn = reinterpret_cast<NewViewFn>(::dlsym(module, "orufax_new_web_view"));
    if (!fn) throw WebViewUnavailable("cannot load the web view module: it has no orufax_new_web_view");
    return fn;
}

NewViewFn TheModule() {
    // Loaded once; a failed load is tried again at the next request.
    static NewViewFn fn = nullptr;
    if (!fn) fn = LoadModule();
    return fn;
}

}  // namespace

QWidget* NewWebView(QWidget* parent) { return TheModule()(parent); }

void SetWebViewUrl(QWidget* view, const QUrl& url) { view->setProperty("url", url); }

QString WebViewFailureText(const WebViewUnavailable& e) {
    return QStringLiteral("웹 화면을 열지 못했습니다.\n") + QString::fromStdString(e.what());
}

}  // namespace orufax
