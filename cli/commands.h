#pragma once
// The commands of orufax-cli. Each command's file declares its command line once and the
// function that runs it; main.cpp puts them in one list. A command's name may be two words
// ("reports list"): the first is the command word that its sub-commands share.
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace orufax::cli {

struct Command {
    CommandLine line;
    // Runs the command on its parsed arguments; returns the process exit code (cli/exit_codes.h)
    // or throws a CommandFailure (cli/command_setup.h) that carries one.
    int (*run)(const CommandLine& line, const Parsed& args);
};

std::vector<Command> ConvertCommands();
std::vector<Command> SendCommands();
std::vector<Command> ConfigureCommands();
std::vector<Command> ReportsCommands();
std::vector<Command> SmsCommands();
std::vector<Command> FormatCommands();

// The commands of this build, group by group in the order the usage lists them: every
// command (command_groups.cpp), or those that need only the logic layer
// (local/command_groups.cpp, the build without the platform adapters).
std::vector<std::vector<Command>> CommandGroups();

// Every command, in the order the usage lists them; the options that a sub-command's
// siblings take are tolerated by it.
const std::vector<Command>& Commands();

}  // namespace orufax::cli
