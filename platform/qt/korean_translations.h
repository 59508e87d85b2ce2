#pragma once
// Qt's own texts (standard buttons "확인", "취소", "예", "아니요", the file dialog) in
// Korean, from the translations the system's Qt carries (Debian: qt6-translations-l10n).
class QCoreApplication;

namespace orufax::platform {

// Installs Qt's Korean base translation into `app` (it owns the translator). Only the one
// file the widgets need is read, so a start stays cheap. False, and Qt's English texts,
// when the file is missing: the program works on, it only speaks English in those places.
bool InstallKoreanQtTranslations(QCoreApplication& app);

}  // namespace orufax::platform
