#pragma once
// Error types shared by every layer. An expected failure (a file that cannot be read, a
// refused login, a damaged store, a document that does not convert) is an orufax::Error:
// its message is one a person can act on - in Korean where the user reads it, the technical
// detail (file, host, what the system said) after it on a line of its own - and windows and
// orufax-cli show it as it is. Anything else that reaches a handler (std::logic_error, a
// library's own exception) is a programming fault and is shown as one (ShowCaught).
#include <stdexcept>
#include <string>

namespace orufax {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // `summary`: what the user reads; `detail`: the technical line (may be empty).
    Error(const std::string& summary, const std::string& detail)
        : std::runtime_error(detail.empty() ? summary : summary + "\n" + detail) {}
};

// A file that cannot be read, written or renamed. The message names the file.
class FileError : public Error {
public:
    using Error::Error;
};

// Text that cannot be carried between CP949 and UTF-8.
class EncodingError : public Error {
public:
    using Error::Error;
};

class Dialogs;

// An orufax::Error, or a failure the standard library reports from the system (a file
// system error): what the user can act on. Anything else is a fault of the program.
bool IsExpectedFailure(const std::exception& e);

// The text of the error box for a programming fault caught in a handler: it says that the
// program, not the user, is at fault, and carries the exception's own text as detail.
std::string InternalFaultText(const std::exception& e);

// What a handler caught, in the platform's error box after `before` (when given): an
// expected failure as its message, anything else as an internal fault, also written to
// standard error so that it reaches the log of whoever started the program.
void ShowCaught(Dialogs& dialogs, const std::exception& e, const std::string& before = {});

}  // namespace orufax
