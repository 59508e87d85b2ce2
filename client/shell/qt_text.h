#pragma once
// Window texts are Unicode; the program's data is CP949. These convert at that edge.
#include <QString>
#include <string>

namespace orufax {

QString FromCp949(const std::string& cp949);  // bytes that are not CP949 show as U+FFFD
std::string ToCp949(const QString& text);     // throws EncodingError naming the character

}  // namespace orufax
