/*
 * Loads Qt's Korean base translation from the Qt installation's translation folder and installs it
 * into the application.
 */
#include "platform/qt/korean_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace orufax::platform {

bool InstallKoreanQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ko"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Either failure frees the translator, so nothing stays installed.
        delete translator;
        return false;
    }
    return true;
}

}  // namespace orufax::platform
