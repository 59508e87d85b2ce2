// orufax-cli configure: writes the fax settings as the settings window's Save does, for
// set-ups without a screen. The password is read from standard input, never from the
// command line (where other users could see it).
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/options.h"
#include "client/shell/codec.h"
#include "client/shell/settings.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"

namespace orufax::cli {

int RunConfigure(const Args& args) {
    ParsedArgs a = ParseArgs(args, {"--id", "--form", "--folder", "--pattern"}, {"--passive", "--delete-sent"});
    auto usage = [](const std::string& problem) {
        std::fprintf(stderr,
                     "orufax-cli configure: %s\nusage: orufax-cli configure --id ID --form association|text|service "
                     "[--folder DIR] [--pattern *.txt] [--passive] [--delete-sent] < password\n",
                     problem.c_str());
        return 2;
    };
    if (!a.error.empty()) return usage(a.error);
    if (!a.files.empty()) return usage("unexpected argument " + a.files[0]);
    auto id = a.Value("--id");
    auto form = ParseForm(a.Value("--form").value_or(""));
    if (!id || !form) return usage("--id and --form are required");
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    try {
        SettingsForm f;
        f.ID = Utf8ToCp949(*id);
        f.PW = Utf8ToCp949(password);
        f.Folder = Utf8ToCp949(a.Value("--folder").value_or(""));
        f.FaxFileType = *form;
        f.FaxFileEXT = Utf8ToCp949(a.Value("--pattern").value_or("*.txt"));
        f.FaxFileDelete = a.flags.count("--delete-sent") > 0;
        f.PassiveSend = f.PassiveReport = a.flags.count("--passive") > 0;
        if (ValidateSettingsForm(f) != FormCheck::Ok) {
            std::fprintf(stderr, "orufax-cli configure: Fax 설정을 올바르게 입력해 주세요. (ID of at least 3 characters and a password)\n");
            return 1;
        }
        auto path = DefaultRegistryPath();
        RegFileStore store(path);
        SodiumSecrets secrets(KeyFileFor(path));
        StoreSettingsForm(store, secrets, f);
        std::printf("%s\n", path.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orufax-cli configure: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace orufax::cli
