#pragma once
// The one place where CP949 data meets Unicode (file names, window texts, the terminal).
#include <string>
#include <string_view>

namespace orufax {

// Throws EncodingError when the bytes are not valid CP949; the message gives the byte
// offset of the first bad sequence.
std::string Cp949ToUtf8(std::string_view cp949);
// For showing data that may hold bytes that are not CP949 (a name cut in the middle of a
// character): each such byte becomes U+FFFD, the rest converts as usual.
std::string Cp949ToUtf8ForDisplay(std::string_view cp949);
// The same appended to `out`. A text converted piece by piece gives the same bytes as
// converted whole when each cut is before a byte below 0x41 (a quote, comma, blank, digit
// or line end), which is never the second byte of a character.
void AppendCp949ToUtf8ForDisplay(std::string& out, std::string_view cp949);
// The same written at `out`, which has room for four bytes per byte of `cp949`; returns
// the end of what it wrote.
char* PutCp949AsUtf8ForDisplay(char* out, std::string_view cp949);
// Throws EncodingError when the text holds a character that CP949 cannot hold (or is not
// valid UTF-8); the message names the character. Never replaces it with "?".
std::string Utf8ToCp949(std::string_view utf8);

// True when every byte sequence is valid CP949.
bool IsValidCp949(std::string_view bytes);

}  // namespace orufax
