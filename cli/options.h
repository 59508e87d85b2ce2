#pragma once
// The command-line options that orufax-cli's commands share: "--name VALUE" or
// "--name=VALUE", flags without value, and the files after them ("--" ends the options).
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace orufax::cli {

struct ParsedArgs {
    std::map<std::string, std::string> values;  // "--workdir" -> "DIR"
    std::set<std::string> flags;                // "--yes"
    std::vector<std::string> files;
    std::string error;  // empty when the arguments were well formed

    std::optional<std::string> Value(const std::string& name) const {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
};

ParsedArgs ParseArgs(const Args& args, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flagOptions);

// A whole number in [low, high], or nullopt.
std::optional<int> ParseNumber(const std::string& text, int low, int high);

// "association" | "text" | "service" -> 0 | 1 | 2.
std::optional<int> ParseForm(const std::string& text);

}  // namespace orufax::cli
