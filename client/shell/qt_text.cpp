#include "client/shell/qt_text.h"

#include "client/core/codec.h"

namespace orufax {

QString FromCp949(const std::string& cp949) {
    // A name cut in the middle of a character (as the business documents hold them) keeps
    // every whole character: only the stray byte shows as U+FFFD.
    return QString::fromStdString(Cp949ToUtf8ForDisplay(cp949));
}

std::string ToCp949(const QString& text) { return Utf8ToCp949(text.toStdString()); }

}  // namespace orufax
