// The GUI tests share one application object; the windows run on the offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include "client/shell/qt_application.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The web engine refuses to start its sandbox as root, which is how tests run here;
    // ctest's per-test environment does not reliably carry this setting.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The program's own application object: an exception that leaves a handler is caught
    // as it is in the program.
    orufax::GuardedApplication app(argc, argv);
    // And prepared as the program prepares it: Korean standard texts, style, fonts.
    orufax::PrepareApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
