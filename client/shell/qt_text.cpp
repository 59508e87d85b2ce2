#include "client/shell/qt_text.h"

#include "client/shell/codec.h"
#include "client/shell/errors.h"

namespace orufax {

QString FromCp949(const std::string& cp949) {
    try {
        return QString::fromStdString(Cp949ToUtf8(cp949));
    } catch (const EncodingError&) {
        return QString::fromLatin1(cp949.data(), static_cast<qsizetype>(cp949.size()));
    }
}

std::string ToCp949(const QString& text) { return Utf8ToCp949(text.toStdString()); }

}  // namespace orufax
