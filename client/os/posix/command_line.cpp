/*
 * POSIX arguments are already bytes, so the console needs no change here.
 */
#include "client/os/command_line.h"

namespace orufax::os {

// Copies each argv entry as it stands, without checking or re-encoding it.
std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

void WriteConsoleAsUtf8() {}

}  // namespace orufax::os
