// The yardstick of the start-up benchmark: the smallest Qt Widgets program with a window,
// one label in it. Built twice: plain, and linked against Qt WebEngine without using it,
// to show what loading the web engine alone costs.
#include <QApplication>
#include <QLabel>

#ifdef BARE_WITH_WEBENGINE
#include <QWebEngineView>
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
#ifdef BARE_WITH_WEBENGINE
    // A call the linker cannot drop (never made), so the program loads the web engine at
    // start as a program that uses it does.
    if (argc > 1000) delete new QWebEngineView();
#endif
    QLabel label("bare window");
    label.setWindowTitle("bare window");
    label.resize(395, 396);
    label.show();
    return app.exec();
}
