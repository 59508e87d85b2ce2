#pragma once
// Protection of the passwords kept in the settings store. A protected value carries a
// mark; a value without it is an old plain password and is read unchanged.
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/core/errors.h"

namespace orufax {

class SecretError : public Error {
public:
    using Error::Error;
};

inline constexpr std::string_view kProtectedMark = "orufax-protected:1:";

inline bool IsProtectedSecret(std::string_view stored) {
    return stored.substr(0, kProtectedMark.size()) == kProtectedMark;
}

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The marked, protected form of `plain` (any bytes); printable ASCII.
    virtual std::string Protect(std::string_view plain) = 0;
    // The plain text of a marked value; an unmarked value unchanged. Throws SecretError
    // when a marked value cannot be opened (another machine's key, damaged text).
    virtual std::string Reveal(std::string_view stored) = 0;
};

}  // namespace orufax
