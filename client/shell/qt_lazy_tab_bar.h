#pragma once
// A tab bar that measures its captions only once it is first shown. A plain bar lays out
// all its tabs whenever one is added or a property changes, each time measuring every
// caption in its own font, even while it is hidden; for a bar on a page that may never be
// shown that is a font loaded and dozens of Korean captions measured at start for
// nothing. Until it is shown its tabs have no size; from then on it is a plain bar.
#include <QTabBar>

namespace orufax {

class LazyTabBar : public QTabBar {
public:
    explicit LazyTabBar(QWidget* parent = nullptr) : QTabBar(parent) {}

    bool Measured() const { return measured_; }

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void showEvent(QShowEvent* event) override;

private:
    bool measured_ = false;
};

}  // namespace orufax
