#include "client/shell/qt_lazy_tab_bar.h"

namespace orufax {

QSize LazyTabBar::tabSizeHint(int index) const {
    return measured_ ? QTabBar::tabSizeHint(index) : QSize(0, 0);
}

QSize LazyTabBar::minimumTabSizeHint(int index) const {
    return measured_ ? QTabBar::minimumTabSizeHint(index) : QSize(0, 0);
}

void LazyTabBar::showEvent(QShowEvent* event) {
    const bool first = !measured_;
    measured_ = true;
    // Setting a caption again is what makes a shown bar lay its tabs out anew.
    if (first && count() > 0) setTabText(0, tabText(0));
    QTabBar::showEvent(event);
}

}  // namespace orufax
