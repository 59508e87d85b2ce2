#include "platform/qt/web_view.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QUrl>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <string>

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

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Loads the module from the program's own bytes through an anonymous memory file: no
// file to install beside the program or to leave behind, and a copy of the program
// file alone still has it.
NewViewFn LoadModule() {
    const std::size_t size =
        static_cast<std::size_t>(orufax_web_view_module_end - orufax_web_view_module_begin);
    int fd = ::memfd_create("orufax-web-view", MFD_CLOEXEC);
    if (fd < 0) throw WebViewUnavailable("cannot load the web view module: " + Errno("memfd_create"));
    const char* p = orufax_web_view_module_begin;
    std::size_t left = size;
    while (left > 0) {
        ssize_t put = ::write(fd, p, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            std::string why = Errno("write");
            ::close(fd);
            throw WebViewUnavailable("cannot load the web view module: " + why);
        }
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    PrepareSharedContexts();
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The loader keeps its own mapping; the descriptor is no longer needed.
    ::close(fd);
    if (!module) {
        const char* why = ::dlerror();
        throw WebViewUnavailable(std::string("cannot load the web view module: ") +
                                 (why ? why : "unknown error"));
    }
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
