#pragma once
// The working folder's preparation at first showing and the move of the old job
// register. Failures are silent here, as the program goes on without them.
#include <filesystem>
#include <string>

#include "client/core/dialogs.h"
#include "client/core/registry.h"
#include "client/core/secrets.h"
#include "client/core/settings.h"

namespace orufax {

// Built-in addresses that the shell shows or opens (UTF-8).
struct ShellAddresses {
    std::string supportPhone;
    std::string homePageUrl;
    std::string remoteSupportUrl;
};

// What every window of the program shares for one run.
struct ShellContext {
    std::filesystem::path workDir;  // the folder of the program file
    Settings settings;
    RegistryStore* store = nullptr;
    SecretProtector* secrets = nullptr;
    Dialogs* dialogs = nullptr;
    ShellAddresses addresses;
    int documentType = 1;  // 1 sales slip .. 4 shipping-record card
};

// Creates "Temp" and "Report" and an empty "Report/DestInfo.ini" where missing.
void PrepareWorkingFolder(const std::filesystem::path& workDir);

// Renames "Report/Report.ini" to the user's register name; an existing target leaves the
// old file where it is.
void MigrateOldRegister(const std::filesystem::path& workDir, const std::string& id);

}  // namespace orufax
