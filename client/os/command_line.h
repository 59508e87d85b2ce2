#pragma once
// A command-line program's arguments and console in the program's own text form, UTF-8.
#include <string>
#include <vector>

namespace orufax::os {

// The program's arguments (the program's name first) as UTF-8. POSIX: `argv` as it is.
// Windows: the command line as the system keeps it (UTF-16), not `argv`, which holds it
// in the user's code page and cannot name a file whose name that code page lacks.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The console shows what the program writes as UTF-8 (Windows: the console's output code
// page; nothing on POSIX, whose terminals take the bytes as they come).
void WriteConsoleAsUtf8();

}  // namespace orufax::os
