// Widgets that put off work a window does not need until it is shown: they must look and
// measure exactly like Qt's own once that moment comes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <memory>

#include "client/shell/qt_deferred_icon_style.h"
#include "client/shell/qt_lazy_tab_bar.h"

namespace {

// Fusion, counting how often it is asked for an extension arrow.
class CountingStyle : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            ++asked;
        return QProxyStyle::standardIcon(which, option, widget);
    }
    mutable int asked = 0;
};

QImage ImageOf(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Makes STYLE the application's style for its lifetime, then puts the one in use back,
// also when a check ends the test early.
class ApplicationStyle {
public:
    explicit ApplicationStyle(QStyle* style) : previous_(QApplication::style()) {
        previous_->setParent(nullptr);  // kept, not deleted, when replaced
        QApplication::setStyle(style);
    }
    ~ApplicationStyle() { QApplication::setStyle(previous_); }
    ApplicationStyle(const ApplicationStyle&) = delete;
    ApplicationStyle& operator=(const ApplicationStyle&) = delete;

private:
    QStyle* previous_;
};

}  // namespace

TEST(DeferredIconStyle, TheExtensionArrowIsMadeOnFirstUseAndIsFusionsOwn) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    auto* counting = new CountingStyle;
    orufax::DeferredIconStyle style(counting);

    // A menu bar makes its arrow with the application's style: made the program's for the
    // moment, the one in use kept for the tests after this one.
    {
        auto* installed = new CountingStyle;
        ApplicationStyle program(new orufax::DeferredIconStyle(installed));
        QMenuBar bar;
        ASSERT_NE(bar.findChild<QToolButton*>("qt_menubar_ext_button"), nullptr);
        bar.addMenu("팩스발송");
        bar.adjustSize();
        EXPECT_EQ(installed->asked, 0) << "a new menu bar made its extension arrow";
    }

    struct Case {
        QStyle::StandardPixmap which;
        Qt::LayoutDirection direction;
    };
    for (const Case& c : {Case{QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
                          Case{QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
                          Case{QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight}}) {
        QStyleOption option;
        option.direction = c.direction;
        const int before = counting->asked;
        const QIcon deferred = style.standardIcon(c.which, &option);
        EXPECT_EQ(counting->asked, before);
        const QImage expected = ImageOf(fusion->standardIcon(c.which, &option));
        ASSERT_FALSE(expected.isNull());
        EXPECT_FALSE(deferred.isNull());
        EXPECT_EQ(ImageOf(deferred), expected) << c.which << " " << c.direction;
        EXPECT_EQ(ImageOf(QIcon(deferred)), expected) << "a copy";
        EXPECT_EQ(counting->asked, before + 1) << "asked once, kept from then on";
    }
    // Any other icon is the style's own, at once.
    const int before = counting->asked;
    EXPECT_EQ(ImageOf(style.standardIcon(QStyle::SP_DialogOkButton)),
              ImageOf(fusion->standardIcon(QStyle::SP_DialogOkButton)));
    EXPECT_EQ(counting->asked, before);
}

TEST(LazyTabBar, OnceShownItsTabsAreWhereAPlainBarPutsThem) {
    const QStringList captions = {"기본",       "판매원표",   "종합정산서", "개인정산서",
                                  "출하장려금", "부가세자료", "거래명세서"};
    QWidget window;
    window.resize(395, 60);
    QFont small = window.font();
    small.setPixelSize(11);
    auto setUp = [&](QTabBar* bar, int y) {
        bar->setFont(small);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(true);
        bar->setStyleSheet("QTabBar::tab { padding: 3px 2px; min-width: 50px; }");
        for (const QString& c : captions) bar->addTab(c);
        bar->setGeometry(0, y, 395, 24);
    };
    QTabBar plain(&window);
    setUp(&plain, 0);
    auto* lazy = new orufax::LazyTabBar(&window);
    setUp(lazy, 30);
    EXPECT_FALSE(lazy->Measured());
    window.show();
    EXPECT_TRUE(lazy->Measured());
    ASSERT_EQ(lazy->count(), plain.count());
    for (int i = 0; i < plain.count(); ++i) {
        EXPECT_EQ(lazy->tabRect(i), plain.tabRect(i)) << "tab " << i;
        EXPECT_GT(lazy->tabRect(i).width(), 0) << "tab " << i;
    }
    EXPECT_EQ(lazy->sizeHint(), plain.sizeHint());
    // Later changes lay it out as they would a plain bar.
    plain.setTabText(2, "종합");
    lazy->setTabText(2, "종합");
    EXPECT_EQ(lazy->tabRect(3), plain.tabRect(3));
}

TEST(DeferredIconStyle, InstalledOverTheStyleTheProgramWasStartedWith) {
    ApplicationStyle startedWith(QStyleFactory::create("Windows"));  // as with -style windows
    orufax::DeferredIconStyle::Install();
    auto* installed = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->baseStyle()->name().toLower(), "windows");
}
