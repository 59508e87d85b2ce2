#pragma once
// The options that several commands of orufax-cli share, declared once.
#include <filesystem>

#include "cli/command_line.h"

namespace orufax::cli {

Option WorkdirOption();            // --workdir DIR; default DefaultWorkingFolder()
Option EndpointsOption();          // --endpoints FILE
Option FormOption(bool required);  // --form association|text|service; its index is the document form
// --type 1..4, default 1. `ranged`: a number outside 1..4 is a usage error; else any whole
// number is taken and one the form does not know yields no submission file.
Option DocumentTypeOption(bool ranged);
// --tab 0..6, default 0; `manyFiles`: the help speaks of the submission files.
Option FolderTabOption(bool manyFiles);
Option YesOption();    // --yes
Option Cp949Option();  // --cp949

// The "[y/N]" question on standard error; true for "y", "Y" or "yes" on standard input.
bool Confirm(const std::string& question);

// The working folder that OruFax beside this program would use: installed (the program
// in the "bin" folder of a prefix), the per-user folder $XDG_DATA_HOME/orufax, made when
// missing; a portable copy, the program's own folder (the per-user one when that cannot
// be written). A problem with the per-user folder is told on standard error.
// (default_working_folder.cpp; the build without the platform adapters has no per-user
// folder and takes the program's own, local/default_working_folder.cpp.)
std::filesystem::path DefaultWorkingFolder();
// --workdir when given, else DefaultWorkingFolder().
std::filesystem::path WorkingFolder(const Parsed& args);

// What a sub-command of `reports` or `sms` works with: its declaration, its parsed
// arguments, the working folder (WorkingFolder; none for a command without --workdir) and
// whether texts are printed as CP949 bytes.
struct WorkdirCommand {
    const CommandLine& line;
    const Parsed& args;
    std::filesystem::path workDir;
    bool cp949 = false;

    WorkdirCommand(const CommandLine& l, const Parsed& a);
    int Usage(const std::string& problem) const { return UsageError(line, problem); }
};

}  // namespace orufax::cli
