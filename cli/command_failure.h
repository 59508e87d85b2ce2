#pragma once
// A step of a command that cannot be done: main prints it ("orufax-cli WORD: TEXT") and
// exits with its code.
#include <stdexcept>
#include <string>

#include "cli/exit_codes.h"

namespace orufax::cli {

class CommandFailure : public std::runtime_error {
public:
    CommandFailure(Exit code, const std::string& text) : std::runtime_error(text), code_(code) {}
    Exit code() const { return code_; }

private:
    Exit code_;
};

}  // namespace orufax::cli
