// Web views in a program that, like OruFax, is not linked to Qt WebEngine: the engine
// comes in with the first view, and the views are the engine's own.
#include "platform/qt/web_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/qt/browser_window.h"

namespace {

// Searches this process's memory map for the engine core library, so it tells whether the engine
// is loaded into the process, not merely whether it is installed.
bool EngineLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find("libQt6WebEngineCore.so") != std::string::npos;
}

TEST(WebView, TheEngineComesWithTheFirstViewAndTheViewIsTheEngines) {
    // This relies on no web view having been made earlier in this process, so this test must run
    // before the browser window test below, which makes one.
    ASSERT_FALSE(EngineLoaded()) << "this program must not load the web engine at start";
    QWidget parent;
    QWidget* view = orufax::NewWebView(&parent);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(EngineLoaded());
    // inherits matches by class name through Qt's meta-object system, so the check needs no web
    // engine headers.
    EXPECT_TRUE(view->inherits("QWebEngineView")) << view->metaObject()->className();
    EXPECT_EQ(view->parentWidget(), &parent);

    orufax::SetWebViewUrl(view, QUrl("http://127.0.0.1:9/Web/Login_Check.php?Login_ID=demo"));
    // The url is read back through the property system, because this test knows the view only as a
    // QWidget.
    EXPECT_EQ(view->property("url").toUrl().toString().toStdString(),
              "http://127.0.0.1:9/Web/Login_Check.php?Login_ID=demo");

    // A second view comes from the module already loaded.
    QWidget* second = orufax::NewWebView();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->inherits("QWebEngineView"));
    // Made without a parent, so this test deletes it itself; the first view belongs to parent and
    // goes with it.
    EXPECT_EQ(second->parentWidget(), nullptr);
    delete second;
}

TEST(WebView, BrowserWindowOfTheRemoteSupportItem) {
    QWidget* window = orufax::OpenBrowserWindow("http://127.0.0.1:9/support", QRect(300, 300, 690, 580),
                                                false, QString::fromUtf8("원격A/S지원"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->inherits("QWebEngineView"));
    EXPECT_EQ(window->windowTitle().toStdString(), "원격A/S지원");
    EXPECT_EQ(window->size(), QSize(690, 580));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->pos(), QPoint(300, 300));
    EXPECT_EQ(window->property("url").toUrl().toString().toStdString(), "http://127.0.0.1:9/support");
    EXPECT_TRUE(window->isVisible());
    QPointer<QWidget> closing(window);
    window->close();
    // close() only schedules the deletion. Delivering the deferred-delete events makes it happen
    // now, and QPointer becomes null once the widget is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull()) << "a closed browser window deletes itself";
}

TEST(WebView, FailureTextIsKoreanFirstThenTheDetail) {
    const orufax::WebViewUnavailable e(
        "cannot load the web view module: libQt6WebEngineCore.so.6: cannot open");
    EXPECT_EQ(
        orufax::WebViewFailureText(e).toStdString(),
        "웹 화면을 열지 못했습니다.\ncannot load the web view module: libQt6WebEngineCore.so.6: cannot open");
}

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless one is already set, so the tests run without a display.
    // This has to come before QApplication is created.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The web engine refuses to start its sandbox as root, which is how tests run here.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A QApplication must exist before any test creates a widget.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
