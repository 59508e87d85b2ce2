#pragma once
// The options that several commands of orufax-cli share, declared once.
#include "cli/command_line.h"

namespace orufax::cli {

Option WorkdirOption();            // --workdir DIR, required
Option EndpointsOption();          // --endpoints FILE
Option FormOption(bool required);  // --form association|text|service; its index is the document form
Option YesOption();                // --yes
Option Cp949Option();              // --cp949

// The "[y/N]" question on standard error; true for "y", "Y" or "yes" on standard input.
bool Confirm(const std::string& question);

}  // namespace orufax::cli
