/*
 * Preparation steps that several commands share: reading the stored settings, requiring an
 * account, activating the endpoints, and formatting today's date. Each failure becomes a
 * CommandFailure with its exit code.
 */
#include "cli/command_setup.h"

#include <cstdio>

#include "client/core/errors.h"
#include "platform/ftp_list.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"

namespace orufax::cli {

Settings LoadStoredSettings() {
    const auto storePath = DefaultRegistryPath();
    RegFileStore store(storePath);
    // The key file is located from the store's path, so each store is read with its own key.
    SodiumSecrets secrets(KeyFileFor(storePath));
    LoadOutcome loaded = LoadSettings(store, secrets);
    if (!loaded.problem.empty())
        throw CommandFailure(kSettings, "the settings cannot be read: " + loaded.problem);
    return loaded.settings;
}

Settings LoadAccount(Account need) {
    Settings settings = LoadStoredSettings();
    // IdOnly needs only a non-empty ID; IdAndPassword also needs a non-empty PW.
    if (settings.ID.empty() || (need == Account::IdAndPassword && settings.PW.empty()))
        throw CommandFailure(kSettings,
                             "no fax-service account is set (orufax-cli configure, or the settings window)");
    return settings;
}

net::Endpoints LoadEndpoints(const Parsed& args) {
    try {
        // The file given with --endpoints is made active before ActiveEndpoints reads the active
        // set.
        if (auto file = args.Text("--endpoints")) net::UseEndpointsFile(*file);
        return net::ActiveEndpoints();
    } catch (const std::exception& e) {
        if (!IsExpectedFailure(e)) throw;  // a fault of ours: named as one by main
        // The file came from the command line, so a failure that is expected is reported as a
        // usage error.
        throw CommandFailure(kUsage, e.what());
    }
}

std::string TodayText() {
    const auto today = net::LocalToday();
    char buf[16];
    // Month and day are zero-padded to two digits, and the 16-byte buffer holds the ten-character
    // result with room to spare.
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(today.year()),
                  static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
    return buf;
}

}  // namespace orufax::cli
