#pragma once
// Each sub-command of orufax-cli: takes its own arguments (without the command word),
// returns the process exit code. Exit 2 is a usage error everywhere.
#include <string>
#include <vector>

namespace orufax::cli {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const Args& args);
};

// The table of sub-commands (in main.cpp); each command's file holds its Run function.
const std::vector<Command>& Commands();

}  // namespace orufax::cli
