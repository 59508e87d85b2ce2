#pragma once
// The options that several commands of orufax-cli share, declared once.
#include <filesystem>

#include "cli/command_line.h"

namespace orufax::cli {

Option WorkdirOption();            // --workdir DIR, required
Option EndpointsOption();          // --endpoints FILE
Option FormOption(bool required);  // --form association|text|service; its index is the document form
Option YesOption();                // --yes
Option Cp949Option();              // --cp949

// The "[y/N]" question on standard error; true for "y", "Y" or "yes" on standard input.
bool Confirm(const std::string& question);

// What a sub-command of `reports` or `sms` works with: its declaration, its parsed
// arguments, the working folder (--workdir) and whether texts are printed as CP949 bytes.
struct WorkdirCommand {
    const CommandLine& line;
    const Parsed& args;
    std::filesystem::path workDir;
    bool cp949 = false;

    WorkdirCommand(const CommandLine& l, const Parsed& a)
        : line(l), args(a), workDir(*a.Text("--workdir")), cp949(a.Flag("--cp949")) {}
    int Usage(const std::string& problem) const { return UsageError(line, problem); }
};

}  // namespace orufax::cli
