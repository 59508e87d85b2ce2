#pragma once
// What several commands of orufax-cli do before their own work: read the stored settings,
// require the fax-service account, take the endpoints. A step that cannot be done throws a
// CommandFailure; main prints it ("orufax-cli WORD: TEXT") and exits with its code.
#include <string>

#include "cli/command_failure.h"
#include "cli/command_line.h"
#include "cli/exit_codes.h"
#include "client/core/settings.h"
#include "platform/endpoints.h"

namespace orufax::cli {

// The stored settings; kSettings when the store cannot be read.
Settings LoadStoredSettings();

enum class Account { IdOnly, IdAndPassword };
// The stored settings with the fax-service account the command needs; kSettings without it.
Settings LoadAccount(Account need);

// The endpoints file of --endpoints (when given) made active, and the active endpoints;
// kUsage when the file cannot be used.
net::Endpoints LoadEndpoints(const Parsed& args);

// Today's date as "YYYY/MM/DD", on the local clock.
std::string TodayText();

}  // namespace orufax::cli
