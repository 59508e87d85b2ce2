#pragma once
// What the GUI tests read off a grabbed picture.
#include <QColor>
#include <QImage>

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

}  // namespace orufax::test
