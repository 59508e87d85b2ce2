// The commands of orufax-cli that need only the logic layer: what the build without the
// platform adapters (libcurl, libsodium, the settings store) offers.
#include "cli/commands.h"

namespace orufax::cli {

std::vector<std::vector<Command>> CommandGroups() { return {ConvertCommands(), FormatCommands()}; }

}  // namespace orufax::cli
