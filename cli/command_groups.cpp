/*
 * Lists this build's command groups, in the order the usage shows them: convert, send, configure,
 * reports, SMS, format.
 */
#include "cli/commands.h"

namespace orufax::cli {

std::vector<std::vector<Command>> CommandGroups() {
    return {ConvertCommands(), SendCommands(), ConfigureCommands(),
            ReportsCommands(), SmsCommands(),  FormatCommands()};
}

}  // namespace orufax::cli
