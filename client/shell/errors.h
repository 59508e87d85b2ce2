#pragma once
// Error types shared by every layer. Each carries a message that a person can act on;
// windows show it, orufax-cli prints it.
#include <stdexcept>
#include <string>

namespace orufax {

// A file that cannot be read, written or renamed. The message names the file.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text that cannot be carried between CP949 and UTF-8.
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace orufax
