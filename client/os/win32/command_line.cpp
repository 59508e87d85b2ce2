#include "client/os/command_line.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "client/os/win32/system_error.h"

namespace orufax::os {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(win32::Utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

namespace {
UINT consoleCodePage = 0;
void RestoreConsole() { ::SetConsoleOutputCP(consoleCodePage); }
}  // namespace

void WriteConsoleAsUtf8() {
    // The console's setting outlives the program: it is given back at the end.
    consoleCodePage = ::GetConsoleOutputCP();
    if (consoleCodePage == 0 || consoleCodePage == CP_UTF8) return;
    if (::SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsole);
}

}  // namespace orufax::os
