#pragma once
// What the GUI tests read off a grabbed picture.
#include <QColor>
#include <QImage>
#include <QRect>

namespace orufax::test {

// Pixels of a red text's core: a message box or a button that shows outside text as
// markup, or a red button, has many; plain black text on grey has none.
inline int RedPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++n;
        }
    return n;
}

// Pixels that differ between two pictures of one size outside `except` (in the pictures'
// own pixels); -1 when the sizes differ. What a new control adds must stay in its own place.
inline int DifferingPixelsOutside(const QImage& a, const QImage& b, const QRect& except) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!except.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

}  // namespace orufax::test
