#pragma once
// The error that ends a conversion. Its message names the document file, the line (when
// one is to blame) and what is wrong, e.g.
//   /data/0101.txt:7: sales slip detail record "D1": amount A2 (bytes 148-157) is not a
//   whole number in the signed 32-bit range: found "  12.50   "
// Nothing is written when a conversion ends with it.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "client/core/errors.h"

namespace orufax::convert {

class ConversionError : public Error {
public:
    using Error::Error;
};

// "<file>:<line>: <what>" (line 1-based), or "<file>: <what>" for line 0.
inline std::string Where(const std::string& file, std::size_t line) {
    return line == 0 ? file + ": " : file + ":" + std::to_string(line) + ": ";
}

}  // namespace orufax::convert
