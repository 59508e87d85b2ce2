#pragma once
// Texts that reach the terminal from outside the program - report fields, mailbox listing
// lines, the services' answers and errors that quote them - made printable: a control
// byte (an escape sequence would set the terminal's title or clear it, a NUL would end
// the row early) is shown as \xHH, so the row stays whole and the terminal as it was.
#include <cstdio>
#include <string>
#include <string_view>

namespace orufax::cli {

enum class Breaks {
    Escaped,  // one field of a row: a tab or line break inside it is shown escaped
    Kept,     // a message or a file's lines: line breaks (LF, CR LF) and tabs stay
};

// `utf8`: the text is UTF-8, so the C1 controls (U+0080..U+009F) are shown as \u00HH too;
// CP949 bytes (--cp949) keep every byte from 0x80 up, which may be part of a character.
std::string Printable(std::string_view text, Breaks breaks, bool utf8 = true);

// Writes the bytes whole (a NUL never ends them) to `to`.
void WriteBytes(std::FILE* to, std::string_view bytes);

// "orufax-cli WORD: MESSAGE" on standard error, the message made printable.
void PrintFailure(std::string_view word, std::string_view message);

}  // namespace orufax::cli
