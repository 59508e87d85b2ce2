/*
 * Wraps event delivery so that a handler's exception is caught and reported instead of ending the
 * program. Before any window exists, it also installs Qt's Korean texts, the style and Korean font
 * substitutes.
 */
#include "client/shell/qt_application.h"

#include <QFont>
#include <QFontDatabase>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "client/core/dialogs.h"
#include "client/core/errors.h"
#include "client/shell/qt_deferred_icon_style.h"
#include "platform/qt/korean_translations.h"

namespace orufax {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (dialogs_) {
            ShowCaught(*dialogs_, e);
        } else {
            std::fprintf(stderr, "OruFax: %s\n", e.what());
        }
    } catch (...) {
        // An unknown exception is always printed to standard error, even when dialogs are set.
        std::fprintf(stderr, "OruFax: internal fault: an exception of unknown type\n");
        if (dialogs_)
            dialogs_->ShowError(InternalFaultText(std::runtime_error("an exception of unknown type")));
    }
    // False reports the event as not handled, and the event loop carries on.
    return false;
}

void PrepareApplication(QApplication& app) {
    if (!platform::InstallKoreanQtTranslations(app))
        std::fprintf(stderr,
                     "OruFax: Qt's Korean texts not found (package qt6-translations-l10n); "
                     "standard buttons stay English\n");
    DeferredIconStyle::Install();
    // Each Windows family maps to installed Korean fonts, tried in the listed order.
    QFont::insertSubstitutions("굴림", {"NanumGothic", "Noto Sans CJK KR"});
    QFont::insertSubstitutions("굴림체", {"NanumGothicCoding", "Noto Sans Mono CJK KR"});
    QFont::insertSubstitutions("Tahoma", {"DejaVu Sans", "NanumGothic"});
}

QString InstalledFontFamily(const QString& family) {
    if (QFontDatabase::hasFamily(family)) return family;
    // The first substitute that the font database holds wins; with none installed, the family
    // itself is returned unchanged.
    for (const QString& substitute : QFont::substitutes(family))
        if (QFontDatabase::hasFamily(substitute)) return substitute;
    return family;
}

}  // namespace orufax
