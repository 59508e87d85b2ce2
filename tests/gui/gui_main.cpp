// The GUI tests share one application object; the windows run on the offscreen platform.
#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QFont::insertSubstitutions("굴림", {"NanumGothic"});
    QFont::insertSubstitutions("굴림체", {"NanumGothicCoding"});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
